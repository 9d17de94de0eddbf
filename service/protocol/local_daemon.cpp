#include "service/protocol/local_daemon.h"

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
    if (listen(name))
        return true;
    // Only a name nobody answers on is taken over: a running service keeps its channel.
    QLocalSocket probe;
    probe.connectToServer(name);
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
        disconnect(m_connection, nullptr, this, nullptr);
        m_connection->abort();
        m_connection->deleteLater();
    }
    m_connection = socket;
    connect(socket, &QLocalSocket::disconnected, this, &localDaemon::disconnectLocalConnection);
    connect(socket, &QLocalSocket::readyRead, this, &localDaemon::readLocalConnection);
    socket->write(m_daemon->greeting(LocalIdentity));
}

void localDaemon::readLocalConnection()
{
    if (!m_connection || !m_daemon)
        return;
    // Clients write each request in one piece; everything available is one request.
    const QByteArray request = m_connection->readAll();
    const QStringList fields = decodeRequest(request);
    const QString &keyword = fields.first();
    QByteArray reply;
    if (keyword == QLatin1String("AUTH"))
        reply = prepareReply(QStringLiteral("AUTH,%1,%2.%3")
                                 .arg(authenticateUser(fields.value(1), fields.value(2)), LocalIdentity)
                                 .arg(QDateTime::currentSecsSinceEpoch()));
    else if (keyword == QLatin1String("SMTPTEST"))
        reply = m_daemon->answerSmtpTest(m_connection, fields);
    else
        reply = m_daemon->dispatchCommand(fields);
    if (!reply.isEmpty())
        m_connection->write(reply);
    if (keyword == QLatin1String("DIS"))
        m_connection->disconnectFromServer();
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
    if (m_daemon)
        m_daemon->forgetSmtpClient(socket);
}
