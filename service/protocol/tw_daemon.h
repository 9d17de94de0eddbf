// The protocol server: accepts clients, greets them, answers their scrambled requests, and
// owns the timers and the detection state that every reply depends on.
#pragma once

#include "platform/accounts.h"
#include "platform/machine_backends.h"
#include "service/disk/ata_smart.h"

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;
class AlertNotifier;
class HistoryReplyStream;

class TwDaemon : public QTcpServer {
    Q_OBJECT
public:
    // Listens on every address at the configured port and starts detecting the drives.
    TwDaemon(MachineBackends machine, const AccountSource &accounts, AlertNotifier &alerts, QObject *parent = nullptr);
    ~TwDaemon() override;

    void pauseService();
    void resumeService();
    bool isPaused() const { return paused; }
    bool isDetecting() const { return detecting; }
    // A pending SMTP test result is dropped when the client that asked for it goes away; other clients
    // coming and going leave it be.
    void forgetSmtpClient(const QIODevice *client)
    {
        if (currentClient == client)
            currentClient = nullptr;
    }
    // Starts the SMTP test a client asked for with SMTPTEST's parameter text; its result goes to that client
    // later. False when no test started: a mail is in progress or fewer than nine values came.
    bool startSmtpTest(QIODevice *client, const QString &parameters);
    // The reply written at once to an SMTPTEST request: nothing when the test started.
    QByteArray answerSmtpTest(QIODevice *client, const QStringList &fields);
    // Starts the drive-count check in 500 ms unless it is already pending.
    void startDriveCountCheck();

    // The reply to a decoded request, already prepared for the wire; empty when nothing is
    // written. The local channel uses it too. Both servers stream GSTATD and GSTATR replies
    // instead (startHistoryReply); here they are built whole.
    QByteArray dispatchCommand(const QStringList &fields);
    // The greeting for a new client: "PAUSED", "DETECTING" or the full version record.
    QByteArray greeting(const QString &clientIdentity) const;

    ATA_Smart &driveAccess() { return m_ataSmart; }
    // Intervals of the running periodic timers, for tests and logs.
    int smartTimerInterval() const { return m_smartTimer.interval(); }
    bool periodicTimersActive() const;
    bool reListenIsPending() const { return reListenPending; }

    // A GSTATD or GSTATR request that is answered by a streamed reply rather than by dispatchCommand.
    bool isStreamedHistoryRequest(const QStringList &fields) const;
    // Starts the streamed reply to such a request on the device; the stream is the device's child.
    HistoryReplyStream *startHistoryReply(QIODevice *device, const QStringList &fields);

    // Simultaneous TCP clients; a connection beyond them is closed at once.
    void setMaxConnections(int count) { m_maxConnections = qMax(1, count); }
    int clientCount() const { return m_clients.size(); }
    qint64 bufferedRequestBytes() const { return m_bufferedRequestBytes; }

    // The longest request line a client may send; a longer one closes the connection.
    static constexpr qint64 MaxRequestLineBytes = 1024 * 1024;
    // A client's requests are not read while more of its replies than unsentReplyLimit() waits to be sent: the
    // budget shared by all clients, at least the minimum and at most the maximum each.
    static constexpr qint64 UnsentReplyBudgetBytes = qint64(64) << 20;
    static constexpr qint64 MinUnsentReplyBytes = qint64(64) << 10;
    static constexpr qint64 MaxUnsentReplyBytes = qint64(4) << 20;
    qint64 unsentReplyLimit() const;
    // Request bytes held for all clients together. While they exceed it, a client holding more than
    // SmallRequestBytes of unanswered requests is closed.
    static constexpr qint64 RequestBudgetBytes = qint64(32) << 20;
    static constexpr qint64 SmallRequestBytes = qint64(16) << 10;
    static constexpr int DefaultMaxConnections = 1024;

signals:
    // Moving to a new port failed; the server listens on its previous port again.
    void listenFailed(qint32 port);

public slots:
    void get_devices_complette();
    // The socket is passed in: QObject::sender() costs time in proportion to the number of
    // connected clients.
    void discardClient(QTcpSocket *socket);
    void readClient(QTcpSocket *socket);
    void update_SMART();
    void Volume_updateDisplay();
    void update_ALL();
    void set_attr9();
    void refreshInfo();
    void resetInfo();
    void checkHealth();
    void smtpSenderError(const QString &text);
    void smtpSenderOk(const QString &text);
    void checkScanScheduler();
    void checkFixedDriveCount();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    bool listenOnEveryAddress(quint16 port);
    void startPeriodicTimers();
    void stopPeriodicTimers();
    QByteArray answerRequest(QTcpSocket *socket, const QStringList &fields);
    void resumeClient(QTcpSocket *socket);
    void accountRequestBytes(QTcpSocket *socket);
    void refuseConnection(qintptr socketDescriptor);
    void logRefusedConnections();
    void deliverSmtpResult(const QString &text);
    void connectSmtpSender();

    // Command handlers; each returns the clear reply text.
    QString commandDevInfo(const QStringList &fields) const;
    QString commandVolInfo(const QStringList &fields) const;
    QString commandSmartInfo(const QStringList &fields, bool valuesOnly) const;
    QString commandSetTime(const QStringList &fields);
    QString commandSet(const QStringList &fields);
    QString commandTemperatureHistory(const QStringList &fields) const;
    QString commandStartScan(const QStringList &fields);
    QString commandStopScan(const QStringList &fields);

    bool paused = false;
    bool detecting = true;
    bool reListenPending = false;
    bool smtpTestPending = false;
    QPointer<QIODevice> currentClient;
    ATA_Smart m_ataSmart;
    const AccountSource &m_accounts;
    AlertNotifier &m_alerts;
    QTimer m_smartTimer;
    QTimer m_volumeTimer;
    QTimer m_schedulerTimer;
    QTimer m_driveCountTimer;
    QTimer m_powerOnUnitTimer;

    // What the server keeps per TCP client beyond its socket.
    struct ClientState {
        QPointer<HistoryReplyStream> stream; // the reply in progress; later requests wait for it
        qint64 bufferedRequestBytes = 0; // this client's share of m_bufferedRequestBytes
        bool waitingForDrain = false; // reading stopped until its unsent replies drain
    };
    QHash<QTcpSocket *, ClientState> m_clients;
    qint64 m_bufferedRequestBytes = 0;
    int m_maxConnections;
    int m_refusedConnections = 0; // since the last log entry about them
    QTimer m_refusalLogTimer; // runs for a minute after each log entry about refusals
};
