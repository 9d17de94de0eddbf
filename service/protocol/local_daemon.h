// The protocol on the local channel: one client at a time, answered by the TCP server's
// dispatcher, greeted with "Local" in place of a peer address.
#pragma once

#include <QLocalServer>
#include <QPointer>

class QLocalSocket;
class TwDaemon;
class HistoryReplyStream;

class localDaemon : public QLocalServer {
    Q_OBJECT
public:
    explicit localDaemon(QObject *parent = nullptr);

    void setCommandTarget(TwDaemon *daemon) { m_daemon = daemon; }
    // Listens under the channel name; a name with "/" is a socket path. A stale socket file
    // left by a crashed service is replaced.
    bool listenOnChannel(const QString &name);

public slots:
    void incommingConnection();
    void readLocalConnection();
    void disconnectLocalConnection();

private:
    void answerRequest(const QByteArray &request);
    void resumeLocalConnection();

    QPointer<TwDaemon> m_daemon;
    QPointer<QLocalSocket> m_connection;
    QPointer<HistoryReplyStream> m_stream; // the reply in progress; later requests wait for it
    bool m_waitingForDrain = false; // reading stopped until the unsent replies drain
};
