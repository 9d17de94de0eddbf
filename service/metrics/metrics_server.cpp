// The metrics page's HTTP/1.x server: one request per connection, then close.
#include "service/metrics/metrics_server.h"

#include "service/metrics/metrics_page.h"

#include <QTcpSocket>
#include <QTimer>

MetricsServer::MetricsServer(PageSource page, QObject *parent)
    : QTcpServer(parent)
    , m_page(std::move(page))
{
    connect(this, &QTcpServer::newConnection, this, &MetricsServer::accept);
}

MetricsServer::~MetricsServer()
{
    close();
    // Each socket is detached before abort, so disconnected never calls drop during destruction;
    // its deadline timer, a child, is deleted with it.
    const QList<QTcpSocket *> sockets = m_connections.keys();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

bool MetricsServer::start(quint16 port)
{
    return listen(QHostAddress::Any, port);
}

void MetricsServer::accept()
{
    while (QTcpSocket *socket = nextPendingConnection()) {
        const bool allowed = !m_filter || m_filter(socket->peerAddress());
        if (!allowed || m_connections.size() >= MaxConnections) {
            // Refused at once: nothing is kept for a peer that may not, or cannot yet, be served.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Indexing the hash creates the socket's record. The deadline timer is a child of the
        // socket, so it dies with it.
        Connection &connection = m_connections[socket];
        connection.deadline = new QTimer(socket);
        connection.deadline->setSingleShot(true);
        // The deadline ends a peer still connected after ConnectionDeadlineMs, whether answered or
        // not.
        connect(connection.deadline, &QTimer::timeout, this, [this, socket] { drop(socket); });
        connection.deadline->start(ConnectionDeadlineMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
        // Data may already be waiting, so the first read is tried now rather than on the next
        // readyRead.
        readRequest(socket);
    }
}

void MetricsServer::readRequest(QTcpSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &connection = it.value();
    if (connection.answered) {
        socket->readAll(); // anything after the request is ignored
        return;
    }
    // Reads at most one byte past the cap, so the buffer never exceeds MaxHeaderBytes + 1. With
    // 8192 bytes held and no blank line, the next read adds one byte, and the size of 8193 then
    // gives 431.
    connection.header += socket->read(MaxHeaderBytes + 1 - connection.header.size());
    int end = connection.header.indexOf("\r\n\r\n");
    // Bare LF line ends are accepted too.
    if (end < 0)
        end = connection.header.indexOf("\n\n");
    if (end < 0) {
        if (connection.header.size() > MaxHeaderBytes)
            answer(socket, "431 Request Header Fields Too Large", "request header too large\n");
        return;
    }
    const int lineEnd = connection.header.indexOf('\n');
    // The request line is split on single spaces, so a doubled space yields an empty part and a
    // 400.
    const QList<QByteArray> parts = connection.header.left(lineEnd).trimmed().split(' ');
    if (parts.size() != 3 || !parts.at(2).startsWith("HTTP/1.")) {
        answer(socket, "400 Bad Request", "bad request\n");
        return;
    }
    const QByteArray &method = parts.at(0);
    QByteArray target = parts.at(1);
    const int query = target.indexOf('?');
    // The query is dropped, so /metrics?x=1 is served as /metrics.
    if (query >= 0)
        target.truncate(query);
    const bool head = method == "HEAD";
    // HEAD gets the same status and headers with no body. The page source builds the page anew for
    // each accepted request.
    if (method != "GET" && !head)
        answer(socket, "405 Method Not Allowed", "only GET\n", "Allow: GET, HEAD\r\n");
    else if (target != "/metrics")
        answer(socket, "404 Not Found", "the metrics are at /metrics\n", {}, head);
    else
        answer(socket, "200 OK", m_page(), QByteArray("Content-Type: ") + MetricsContentType + "\r\n", head);
}

void MetricsServer::answer(
    QTcpSocket *socket, const QByteArray &status, const QByteArray &body, const QByteArray &extraHeaders, bool headOnly)
{
    Connection &connection = m_connections[socket];
    // Marking the connection answered makes later reads discard their data.
    connection.answered = true;
    connection.header.clear();
    QByteArray reply = "HTTP/1.1 " + status + "\r\n";
    if (!extraHeaders.contains("Content-Type"))
        reply += "Content-Type: text/plain; charset=utf-8\r\n";
    reply += extraHeaders;
    // Content-Length is the body's size even when a HEAD reply leaves the body out.
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    if (!headOnly)
        reply += body;
    socket->write(reply);
    // The answer is sent in the background; the deadline still ends a peer that never takes it.
    socket->disconnectFromHost();
}

void MetricsServer::drop(QTcpSocket *socket)
{
    // A socket already dropped is no longer in the hash, so whichever of the deadline and
    // disconnected fires second does nothing.
    if (!m_connections.remove(socket))
        return;
    // Detaching first keeps abort's disconnected from calling drop again, and deleteLater defers
    // deletion until the current signal has returned.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
