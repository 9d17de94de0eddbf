// The HTTP server of the metrics page: GET /metrics on its own port, answered from the drive list
// as it stands. Bounded: a capped request header, a deadline per connection and a connection cap,
// all on the event loop, so a slow or hostile client holds neither memory nor the service.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <functional>

class QTcpSocket;
class QTimer;

class MetricsServer : public QTcpServer {
    Q_OBJECT
public:
    // Builds the page at every request.
    using PageSource = std::function<QByteArray()>;
    // Decides whether a peer may connect; everyone when not set.
    using ClientFilter = std::function<bool(const QHostAddress &)>;

    explicit MetricsServer(PageSource page, QObject *parent = nullptr);
    ~MetricsServer() override;

    void setClientFilter(ClientFilter filter) { m_filter = std::move(filter); }
    // Listens on every address (IPv6 and IPv4); false when the port is taken.
    bool start(quint16 port);

    int openConnections() const { return m_connections.size(); }

    static constexpr int MaxHeaderBytes = 8 * 1024;
    static constexpr int MaxConnections = 32;
    // A client has this long to send its request and take the whole answer.
    static constexpr int ConnectionDeadlineMs = 10000;

private:
    struct Connection {
        QByteArray header;
        QTimer *deadline = nullptr;
        bool answered = false;
    };

    void accept();
    void readRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QByteArray &status, const QByteArray &body,
        const QByteArray &extraHeaders = {}, bool headOnly = false);
    void drop(QTcpSocket *socket);

    PageSource m_page;
    ClientFilter m_filter;
    QHash<QTcpSocket *, Connection> m_connections;
};
