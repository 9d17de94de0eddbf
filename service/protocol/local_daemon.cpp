/*
 * Serves the local channel one connection at a time. Each new socket replaces the one before it,
 * is greeted by the TwDaemon given to setCommandTarget, and has its requests answered by that
 * daemon's dispatcher, history streams and SMTP test, with no RemoteControl check. Reading pauses
 * while a streamed history reply runs (m_stream) or while more than TwDaemon::MaxUnsentReplyBytes
 * wait unsent (m_waitingForDrain). The stream's queued finished signal, or the socket's
 * bytesWritten, starts reading again.
 */
#include "service/protocol/local_daemon.h"

#include "service/protocol/history_reply_stream.h"
#include "service/protocol/tw_daemon.h"
#include "service/protocol/user_accounts.h"
#include "service/protocol/wire_format.h"

#include <QDateTime>
#include <QLocalSocket>

namespace {
const QString LocalIdentity = QStringLiteral("Local");
}

localDaemon::localDaemon(QObject *parent)
    : QLocalServer(parent)
{
    connect(this, &QLocalServer::newConnection, this, &localDaemon::incommingConnection);
}

bool localDaemon::listenOnChannel(const QString &name)
{
    // A first listen fails when the name is already taken, for example by a socket file left
    // behind.
    if (listen(name))
        return true;
    // Only a name nobody answers on is taken over: a running service keeps its channel.
    QLocalSocket probe;
    probe.connectToServer(name);
    // Something answered within 200 ms, so a live server owns the name and it is left alone.
    if (probe.waitForConnected(200))
        return false;
    QLocalServer::removeServer(name);
    return listen(name);
}

void localDaemon::incommingConnection()
{
    QLocalSocket *socket = nextPendingConnection();
    if (!socket || !m_daemon)
        return;
    // The newest connection is the one served; an earlier one is closed and released.
    if (m_connection) {
        // Its signals are cut first, so aborting it does not run disconnectLocalConnection for a
        // socket that is no longer served.
        disconnect(m_connection, nullptr, this, nullptr);
        m_connection->abort();
        m_connection->deleteLater();
    }
    m_connection = socket;
    // A stream of the old socket is that socket's child, and its finished handler sees that its
    // socket is no longer m_connection, so it leaves this state alone.
    m_stream = nullptr;
    m_waitingForDrain = false;
    // Qt stops taking bytes from the system once this much waits unread.
    socket->setReadBufferSize(TwDaemon::MaxRequestLineBytes + 2);
    connect(socket, &QLocalSocket::disconnected, this, &localDaemon::disconnectLocalConnection);
    connect(socket, &QLocalSocket::readyRead, this, &localDaemon::readLocalConnection);
    connect(socket, &QLocalSocket::bytesWritten, this, &localDaemon::resumeLocalConnection);
    socket->write(m_daemon->greeting(LocalIdentity));
}

void localDaemon::readLocalConnection()
{
    // Clients write each request in one piece: a complete line is one request, and so is everything available
    // without a line feed. A streamed reply in progress, or too many unsent replies, hold the rest.
    while (m_connection && m_daemon && m_connection->state() == QLocalSocket::ConnectedState
        && m_connection->bytesAvailable() > 0 && !m_stream) {
        if (m_connection->bytesToWrite() > TwDaemon::MaxUnsentReplyBytes) {
            m_waitingForDrain = true;
            return;
        }
        // A request with no line feed, such as "DIS" alone, is taken whole by readAll.
        answerRequest(m_connection->canReadLine() ? m_connection->readLine() : m_connection->readAll());
    }
}

void localDaemon::resumeLocalConnection()
{
    if (!m_connection || !m_waitingForDrain || m_stream)
        return;
    // Reading resumes only at half the limit, so it does not switch on and off with every small
    // write.
    if (m_connection->bytesToWrite() > TwDaemon::MaxUnsentReplyBytes / 2)
        return;
    m_waitingForDrain = false;
    readLocalConnection();
}

void localDaemon::answerRequest(const QByteArray &request)
{
    QLocalSocket *socket = m_connection;
    const QStringList fields = decodeRequest(request);
    const QString &keyword = fields.first();
    if (m_daemon->isStreamedHistoryRequest(fields)) {
        HistoryReplyStream *stream = m_daemon->startHistoryReply(socket, fields);
        m_stream = stream;
        // finished is queued, so by the time it is handled the socket may be gone or replaced; the
        // guard keeps an old stream from clearing the new connection's state.
        const QPointer<QLocalSocket> guard(socket);
        connect(
            stream, &HistoryReplyStream::finished, this,
            [this, guard, stream] {
                stream->deleteLater();
                if (guard && guard == m_connection) {
                    m_stream = nullptr;
                    readLocalConnection();
                }
            },
            Qt::QueuedConnection);
        // Connected before start, because start may finish the whole reply and emit finished at
        // once.
        stream->start();
        return;
    }
    QByteArray reply;
    // The first arg fills %1 and %2 with the account result and "Local", and the second fills %3
    // with the current seconds.
    if (keyword == QLatin1String("AUTH"))
        reply = prepareReply(QStringLiteral("AUTH,%1,%2.%3")
                                 .arg(authenticateUser(fields.value(1), fields.value(2)), LocalIdentity)
                                 .arg(QDateTime::currentSecsSinceEpoch()));
    else if (keyword == QLatin1String("SMTPTEST"))
        reply = m_daemon->answerSmtpTest(m_connection, fields);
    else
        reply = m_daemon->dispatchCommand(fields);
    if (!reply.isEmpty())
        socket->write(reply);
    // disconnectFromServer closes only after the reply written above has been sent.
    if (keyword == QLatin1String("DIS"))
        socket->disconnectFromServer();
}

void localDaemon::disconnectLocalConnection()
{
    auto *socket = qobject_cast<QLocalSocket *>(sender());
    if (!socket)
        return;
    disconnect(socket, nullptr, this, nullptr);
    socket->deleteLater();
    if (socket == m_connection)
        m_connection = nullptr;
    // The daemon drops this socket as the target of an SMTP test result.
    if (m_daemon)
        m_daemon->forgetSmtpClient(socket);
}
