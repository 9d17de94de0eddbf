// One console per user through a per-user local server that answers "show".
#include "console/core/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace {

constexpr int AnswerWaitMs = 2000;
const QByteArray ShowRequest = QByteArrayLiteral("show\n");

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name.isEmpty() ? QStringLiteral("TarnwatchAdmin-%1").arg(getuid()) : name)
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    // A console already running takes the request and shows itself.
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(AnswerWaitMs)) {
        probe.write(ShowRequest);
        probe.waitForBytesWritten(AnswerWaitMs);
        probe.disconnectFromServer();
        return false;
    }
    // Nobody answers: a socket left by a console that ended abnormally is removed.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name))
        return true; // the console still runs; it only cannot be called up by a second one
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine().trimmed() == "show")
                    emit showRequested();
            }
            if (socket->bytesAvailable() > 64)
                socket->abort(); // not a console
        });
    }
}
