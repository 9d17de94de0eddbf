/*
 * Runs the TCP side of the service and the drive timers behind it. Connections are counted,
 * checked against the allow-list and greeted. readClient then answers each request line through
 * answerRequest or hands it to a HistoryReplyStream. It holds further lines while a stream runs or
 * while unsent replies pass a per-client share of a budget, and it cuts off clients whose unread
 * requests grow too large. Drive detection (resetInfo) stops the periodic timers; its
 * finishedScanSMART signal lands in get_devices_complette, which checks health and restarts them
 * unless paused is set.
 */
#include "service/protocol/tw_daemon.h"

#include "platform/connection_limit.h"
#include "platform/listening_socket.h"
#include "service/config/configuration.h"
#include "service/config/service_switches.h"
#include "service/disk/drive_record.h"
#include "service/disk/health_check.h"
#include "service/protocol/history_reply_stream.h"
#include "service/protocol/client_access.h"
#include "service/protocol/user_accounts.h"
#include "service/protocol/version_record.h"
#include "service/protocol/wire_format.h"
#include "service/scan/scan_scheduler.h"
#include "service/scan/scan_tread.h"
#include "service/settings/service_settings.h"

#include <QDateTime>
#include <QHostInfo>
#include <QTcpSocket>
#include <limits>

namespace {
constexpr int SchedulerIntervalMs = 20000;
constexpr int PowerOnUnitDelayMs = 130000;
constexpr int DriveCountCheckDelayMs = 500;
// Consoles poll on timers and may connect in bursts of hundreds.
constexpr int ListenBacklog = 1024;
// Refused connections are logged at most this often.
constexpr int RefusalLogIntervalMs = 60000;

// SETTIME accepts any positive 64-bit interval; a timer takes at most INT_MAX milliseconds.
int timerInterval(qint64 milliseconds)
{
    // 0 becomes 1, and 5,000,000,000 becomes 2,147,483,647.
    return static_cast<int>(qBound<qint64>(1, milliseconds, std::numeric_limits<int>::max()));
}
} // namespace

TwDaemon::TwDaemon(MachineBackends machine, const AccountSource &accounts, AlertNotifier &alerts, QObject *parent)
    : QTcpServer(parent)
    , m_ataSmart(std::move(machine))
    , m_accounts(accounts)
    , m_alerts(alerts)
    , m_maxConnections(maxClientConnections(DefaultMaxConnections))
{
    // Connected before resetInfo starts detection, so the first completion is not missed.
    connect(&m_ataSmart, &ATA_Smart::finishedScanSMART, this, &TwDaemon::get_devices_complette);
    listenOnEveryAddress(static_cast<quint16>(serviceSettings().Port));
    connect(&m_smartTimer, &QTimer::timeout, this, &TwDaemon::update_SMART);
    connect(&m_volumeTimer, &QTimer::timeout, this, &TwDaemon::Volume_updateDisplay);
    connect(&m_schedulerTimer, &QTimer::timeout, this, &TwDaemon::checkScanScheduler);
    connect(&m_driveCountTimer, &QTimer::timeout, this, &TwDaemon::checkFixedDriveCount);
    // These two run once per start; the other timers repeat.
    m_powerOnUnitTimer.setSingleShot(true);
    m_refusalLogTimer.setSingleShot(true);
    connect(&m_refusalLogTimer, &QTimer::timeout, this, &TwDaemon::logRefusedConnections);
    connect(&m_powerOnUnitTimer, &QTimer::timeout, this, &TwDaemon::set_attr9);
    // Set here for the first run and again after each detection pass, which picks up changed
    // settings.
    m_smartTimer.setInterval(timerInterval(serviceSettings().SMARTPollInterval));
    m_volumeTimer.setInterval(timerInterval(serviceSettings().FreeSpacePollInterval));
    m_schedulerTimer.setInterval(SchedulerIntervalMs);
    connectSmtpSender();
    resetInfo();
}

TwDaemon::~TwDaemon()
{
    // Scan threads end before the configuration is written.
    clearScanThreads();
    writeConfiguration();
    close();
}

bool TwDaemon::listenOnEveryAddress(quint16 port)
{
    // The socket is opened outside QTcpServer with its own backlog, and the server then adopts the
    // descriptor.
    const int descriptor = openListeningSocket(port, ListenBacklog);
    if (descriptor < 0)
        return false;
    if (setSocketDescriptor(descriptor))
        return true;
    // The server did not adopt the descriptor, so it is closed here.
    closeSocketDescriptor(descriptor);
    return false;
}

bool TwDaemon::periodicTimersActive() const
{
    // True only when all three timers run.
    return m_smartTimer.isActive() && m_volumeTimer.isActive() && m_schedulerTimer.isActive();
}

void TwDaemon::startPeriodicTimers()
{
    m_smartTimer.start();
    m_volumeTimer.start();
    m_schedulerTimer.start();
}

void TwDaemon::stopPeriodicTimers()
{
    m_smartTimer.stop();
    m_volumeTimer.stop();
    m_schedulerTimer.stop();
}

void TwDaemon::pauseService()
{
    paused = true;
    stopPeriodicTimers();
}

void TwDaemon::resumeService()
{
    paused = false;
    // While detecting, the end of detection starts the timers.
    if (!detecting)
        startPeriodicTimers();
}

void TwDaemon::startDriveCountCheck()
{
    // Started only when idle, so calls within the 500 ms fold into one check.
    if (!m_driveCountTimer.isActive())
        m_driveCountTimer.start(DriveCountCheckDelayMs);
}

QByteArray TwDaemon::greeting(const QString &clientIdentity) const
{
    // Paused takes precedence over detecting; either one replaces the version record.
    if (paused)
        return prepareReply(QStringLiteral("PAUSED"));
    if (detecting)
        return prepareReply(QStringLiteral("DETECTING"));
    return prepareReply(fullVersionRecord(
        serviceSettings(), QHostInfo::localHostName(), clientIdentity, QDateTime::currentSecsSinceEpoch()));
}

void TwDaemon::incomingConnection(qintptr socketDescriptor)
{
    // Checked before any socket object is made; the descriptor is closed and counted.
    if (m_clients.size() >= m_maxConnections) {
        refuseConnection(socketDescriptor);
        return;
    }
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        // The socket did not take the descriptor, so it is closed here.
        closeSocketDescriptor(socketDescriptor);
        return;
    }
    if (!admitTcpClient(socket->peerAddress(), m_alerts)) {
        socket->abort(); // closed before the greeting
        delete socket;
        return;
    }
    // Entered before the slots are connected, so readClient and discardClient find the client.
    m_clients.insert(socket, ClientState());
    // Qt stops taking bytes from the system once this much waits unread.
    socket->setReadBufferSize(MaxRequestLineBytes + 2);
    // The raw pointer stays valid while the socket is in m_clients; discardClient erases the entry
    // and deletes the socket later.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readClient(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { discardClient(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { resumeClient(socket); });
    reListenPending = false;
    socket->write(greeting(QString::number(ipv4Number(socket->peerAddress()))));
    socket->flush();
}

void TwDaemon::refuseConnection(qintptr socketDescriptor)
{
    closeSocketDescriptor(socketDescriptor);
    ++m_refusedConnections;
    // The first refusal is logged at once; while refusals go on, their count follows once a minute.
    if (!m_refusalLogTimer.isActive())
        logRefusedConnections();
}

void TwDaemon::logRefusedConnections()
{
    // A timer that fires after a quiet minute logs nothing and is not restarted, so the next
    // refusal is logged at once.
    if (m_refusedConnections == 0)
        return;
    m_alerts.writeEventLog(QStringLiteral("%1 connection(s) refused: %2 clients are connected, the most allowed.")
                               .arg(m_refusedConnections)
                               .arg(m_clients.size()),
        EventType::Warning, 0, 0);
    m_refusedConnections = 0;
    // E.g. refusals at 0 s, 10 s and 30 s log a count of 1 at 0 s and a count of 2 at 60 s.
    m_refusalLogTimer.start(RefusalLogIntervalMs);
}

void TwDaemon::readClient(QTcpSocket *socket)
{
    // Every complete line is answered in order; lines after DIS are not read. A streamed reply in progress, or
    // too many unsent replies, hold the rest until the client has taken them.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->canReadLine()) {
        // Looked up on each turn, because answering can remove the client.
        const auto client = m_clients.find(socket);
        if (client == m_clients.end())
            return;
        if (client->stream)
            break;
        if (socket->bytesToWrite() > unsentReplyLimit()) {
            client->waitingForDrain = true;
            break;
        }
        const QByteArray line = socket->readLine();
        // readLine keeps the line feed, so a line may hold MaxRequestLineBytes plus one byte.
        if (line.size() > MaxRequestLineBytes + 1) {
            socket->abort();
            return;
        }
        const QStringList fields = decodeRequest(line);
        if (isStreamedHistoryRequest(fields)) {
            HistoryReplyStream *stream = startHistoryReply(socket, fields);
            // The stream waits while its output exceeds this client's current share.
            stream->setHighWater([this] { return unsentReplyLimit(); });
            client->stream = stream;
            const QPointer<QTcpSocket> guard(socket);
            connect(
                stream, &HistoryReplyStream::finished, this,
                [this, guard, stream] {
                    stream->deleteLater();
                    // finished is queued, so the socket may have been discarded in the meantime.
                    if (guard && m_clients.contains(guard)) {
                        m_clients[guard].stream = nullptr;
                        readClient(guard);
                    }
                },
                Qt::QueuedConnection);
            stream->start();
            // The next turn meets client->stream and stops until the queued handler clears it.
            continue;
        }
        const QByteArray reply = answerRequest(socket, fields);
        if (!reply.isEmpty()) {
            socket->write(reply);
            socket->flush(); // send now rather than on the next pass of the event loop
        }
        if (fields.first() == QLatin1String("DIS")) {
            socket->disconnectFromHost();
            // Lines after DIS stay unread.
            return;
        }
    }
    if (!m_clients.contains(socket))
        return;
    // A peer that sends more than a line's worth without a line feed is cut off.
    if (socket->bytesAvailable() > MaxRequestLineBytes && !socket->canReadLine()) {
        socket->abort();
        return;
    }
    // Bytes still unread after the loop count towards the shared request budget.
    accountRequestBytes(socket);
}

void TwDaemon::resumeClient(QTcpSocket *socket)
{
    const auto client = m_clients.find(socket);
    if (client == m_clients.end() || !client->waitingForDrain || client->stream)
        return;
    // Reading resumes only at half the limit, so it does not switch on and off with every write.
    if (socket->bytesToWrite() > unsentReplyLimit() / 2)
        return;
    client->waitingForDrain = false;
    readClient(socket);
}

qint64 TwDaemon::unsentReplyLimit() const
{
    // The budget is divided among the connected clients and kept between the two bounds; with no
    // clients, the whole budget counts for one.
    return qBound(MinUnsentReplyBytes, UnsentReplyBudgetBytes / qMax(1, m_clients.size()), MaxUnsentReplyBytes);
}

void TwDaemon::accountRequestBytes(QTcpSocket *socket)
{
    const auto client = m_clients.find(socket);
    if (client == m_clients.end())
        return;
    const qint64 now = socket->bytesAvailable();
    // Only the change is added, so the total stays the sum of each client's last count: 100 before
    // and 300 now adds 200.
    m_bufferedRequestBytes += now - client->bufferedRequestBytes;
    client->bufferedRequestBytes = now;
    // Past the budget, the client that holds more than a small request is the one that is cut off; clients
    // sending short requests are never held up.
    if (m_bufferedRequestBytes > RequestBudgetBytes && now > SmallRequestBytes)
        socket->abort();
}

QByteArray TwDaemon::answerRequest(QTcpSocket *socket, const QStringList &fields)
{
    const QString &keyword = fields.first();
    // AUTH comes before the RemoteControl check, so it is never refused.
    if (keyword == QLatin1String("AUTH")) {
        return prepareReply(QStringLiteral("AUTH,%1,%2.%3")
                                .arg(authenticateUser(fields.value(1), fields.value(2)))
                                .arg(ipv4Number(socket->peerAddress()))
                                .arg(QDateTime::currentSecsSinceEpoch()));
    }
    if (!tcpRequestAllowed(keyword, socket->peerAddress(), m_alerts))
        return prepareReply(QStringLiteral("ERR"));
    if (keyword == QLatin1String("SMTPTEST"))
        return answerSmtpTest(socket, fields);
    return dispatchCommand(fields);
}

void TwDaemon::discardClient(QTcpSocket *socket)
{
    forgetSmtpClient(socket);
    socket->deleteLater();
    const auto client = m_clients.find(socket);
    if (client != m_clients.end()) {
        // Removes this client's share from the shared total.
        m_bufferedRequestBytes -= client->bufferedRequestBytes;
        m_clients.erase(client);
    }
    if (reListenPending) {
        reListenPending = false;
        // Taken before close(), which stops listening but leaves connected clients in place.
        const quint16 previousPort = isListening() ? serverPort() : 0;
        close();
        if (!listenOnEveryAddress(static_cast<quint16>(serviceSettings().Port))) {
            // Stay reachable on the port that worked; the new one is tried again at the next start.
            emit listenFailed(serviceSettings().Port);
            if (previousPort != 0)
                listenOnEveryAddress(previousPort);
        }
    }
}

void TwDaemon::resetInfo()
{
    // While paused, no detection starts.
    if (paused)
        return;
    detecting = true;
    stopPeriodicTimers();
    // A pass that is still scheduled to measure is dropped, so only the latest pass measures.
    m_powerOnUnitTimer.stop(); // the new pass schedules its own measurement
    clearScanThreads();
    m_ataSmart.detectDrives();
    m_ataSmart.startSmartReaders();
}

void TwDaemon::get_devices_complette()
{
    detecting = false;
    checkHealth();
    m_smartTimer.setInterval(timerInterval(serviceSettings().SMARTPollInterval));
    m_volumeTimer.setInterval(timerInterval(serviceSettings().FreeSpacePollInterval));
    // A pass that ends while paused leaves the timers to resume.
    if (!paused)
        startPeriodicTimers();
    // Restarted on every pass and stopped by resetInfo.
    m_powerOnUnitTimer.start(PowerOnUnitDelayMs);
}

void TwDaemon::update_SMART()
{
    m_ataSmart.refreshSmartValues(false);
    checkHealth();
}

void TwDaemon::Volume_updateDisplay()
{
    m_ataSmart.refreshVolumes();
}

void TwDaemon::update_ALL()
{
    // SMART values are refreshed first, then volumes.
    update_SMART();
    Volume_updateDisplay();
}

void TwDaemon::refreshInfo()
{
    update_ALL();
}

void TwDaemon::set_attr9()
{
    m_ataSmart.measurePowerOnUnits();
}

void TwDaemon::checkHealth()
{
    ::checkHealth(driveList(), serviceSettings(), m_alerts, serviceSwitches().sectorHealth);
}

void TwDaemon::smtpSenderError(const QString &text)
{
    deliverSmtpResult(text);
}

void TwDaemon::smtpSenderOk(const QString &text)
{
    deliverSmtpResult(text);
}

void TwDaemon::deliverSmtpResult(const QString &text)
{
    // Only one test waits at a time; any later result is dropped.
    if (!smtpTestPending)
        return;
    smtpTestPending = false;
    // currentClient may be gone by the time the result arrives.
    if (currentClient)
        currentClient->write(prepareReply(QStringLiteral("SMTPTEST_OK]![") + text));
}

void TwDaemon::checkScanScheduler()
{
    runScanScheduler(scanSchedulerNow());
}

void TwDaemon::checkFixedDriveCount()
{
    // The timer repeats, so it is stopped here; a fixed-drive count that differs from the list
    // starts a new detection.
    m_driveCountTimer.stop();
    if (m_ataSmart.countFixedDrives() != driveList().size())
        resetInfo();
}
