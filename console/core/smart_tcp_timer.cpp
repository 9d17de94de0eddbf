// The protocol client of one monitored computer: timers, connecting, receiving, failures and
// the end of every exchange.
#include "console/core/smart_tcp_timer.h"

#include "common/date_time12.h"
#include "common/scramble.h"
#include "console/core/host_record.h"
#include "console/core/reply_parsers.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {

const QString MessageSeparator = QStringLiteral("]![");

} // namespace

SMART_Tcp_Timer::SMART_Tcp_Timer(int host, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_pollTimer(new QTimer(this))
    , m_connectTimer(new QTimer(this))
    , m_idleTimer(new QTimer(this))
    , m_detectingTimer(new QTimer(this))
{
    m_connectTimer->setSingleShot(true);
    m_detectingTimer->setSingleShot(true);
    connect(m_pollTimer, &QTimer::timeout, this, &SMART_Tcp_Timer::getSMART_Info);
    connect(m_connectTimer, &QTimer::timeout, this, &SMART_Tcp_Timer::cancelConnectionTimeout);
    connect(m_idleTimer, &QTimer::timeout, this, &SMART_Tcp_Timer::notActive);
    connect(m_detectingTimer, &QTimer::timeout, this, &SMART_Tcp_Timer::onDetectingRetry);
}

SMART_Tcp_Timer::~SMART_Tcp_Timer()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_pollTimer->stop();
    m_connectTimer->stop();
    m_idleTimer->stop();
    m_detectingTimer->stop();
    dropSocket();
}

void SMART_Tcp_Timer::startPollTimer(int intervalMs)
{
    m_pollTimer->start(qMax(1, intervalMs));
}

void SMART_Tcp_Timer::stopPollTimer()
{
    m_pollTimer->stop();
}

bool SMART_Tcp_Timer::pollTimerActive() const
{
    return m_pollTimer->isActive();
}

void SMART_Tcp_Timer::startIdleTimer(int intervalMs)
{
    m_idleTimer->start(intervalMs);
}

void SMART_Tcp_Timer::setTimeouts(int thisComputerMs, int otherHostMs)
{
    m_thisComputerTimeoutMs = thisComputerMs;
    m_otherHostTimeoutMs = otherHostMs;
}

bool SMART_Tcp_Timer::hostValid() const
{
    return m_host >= 0 && m_host < static_cast<int>(hostTable.size());
}

HostRecord &SMART_Tcp_Timer::host() const
{
    return hostTable[static_cast<size_t>(m_host)];
}
void SMART_Tcp_Timer::stopTimer()
{
    m_idleTimer->stop();
    m_pollTimer->stop();
    m_connectTimer->stop();
    m_detectingTimer->stop();
    m_lastError = ExchangeCancelled;
    m_lastErrorText = cancelledText();
    if (hostValid())
        host().lastExchangeOk = false;
    dropSocket();
    // A cancellation is reported also when no exchange ran, so the window shows it.
    m_busy = true;
    needEmitCompleted();
}

void SMART_Tcp_Timer::notActive()
{
    if (m_busy)
        return;
    m_idleTimer->stop();
    emit settingsUpdated(m_host);
}

void SMART_Tcp_Timer::armAnswerTimer()
{
    // The wait restarts with every step; the timer itself is only started when idle, since
    // restarting one of hundreds of timers on every reply costs more than the reply.
    m_lastActivity.start();
    if (!m_connectTimer->isActive())
        m_connectTimer->start(answerTimeoutMs());
}

void SMART_Tcp_Timer::cancelConnectionTimeout()
{
    m_connectTimer->stop();
    if (!m_busy)
        return;
    const qint64 left = answerTimeoutMs() - m_lastActivity.elapsed();
    if (m_lastActivity.isValid() && left > 0) {
        m_connectTimer->start(static_cast<int>(left));
        return;
    }
    const bool thisComputer = hostValid() && host().kind == HostThisComputer;
    fail(ExchangeTimeOut, timeOutText(thisComputer));
}

int SMART_Tcp_Timer::answerTimeoutMs() const
{
    return hostValid() && host().kind == HostThisComputer ? m_thisComputerTimeoutMs : m_otherHostTimeoutMs;
}

void SMART_Tcp_Timer::connectToHost()
{
    const HostRecord &h = host();
    armAnswerTimer();
    if (h.kind == HostByName) {
        // The name is looked up without blocking the window; the time-out covers the lookup.
        const quint64 serial = ++m_lookupSerial;
        m_lookupId = QHostInfo::lookupHost(h.hostName, this, [this, serial](const QHostInfo &info) {
            if (serial == m_lookupSerial)
                onHostLookedUp(info);
        });
        return;
    }
    const QString address = h.kind == HostThisComputer ? QStringLiteral("127.0.0.1") : h.address.toString();
    connectSocket(address, h.port);
}

void SMART_Tcp_Timer::onHostLookedUp(const QHostInfo &info)
{
    m_lookupId = -1;
    if (!m_busy || !hostValid())
        return;
    QString address;
    const QList<QHostAddress> addresses = info.addresses();
    for (const QHostAddress &candidate : addresses) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol)
            address = candidate.toString();
    }
    connectSocket(address.isEmpty() ? host().hostName : address, host().port);
}

void SMART_Tcp_Timer::connectSocket(const QString &address, quint16 port)
{
    // A fresh socket per exchange: nothing of an earlier exchange can reach this one.
    dropSocket();
    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &SMART_Tcp_Timer::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &SMART_Tcp_Timer::onReadyRead);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &SMART_Tcp_Timer::onSocketError);
    m_socket->connectToHost(address, port);
}

void SMART_Tcp_Timer::dropSocket()
{
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    ++m_lookupSerial;
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void SMART_Tcp_Timer::onConnected()
{
    if (!m_busy || !hostValid())
        return;
    // From here the same time-out waits for each answer, the greeting first.
    armAnswerTimer();
    HostRecord &h = host();
    h.commandIndex = 0;
    const QHostAddress peer = m_socket->peerAddress();
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    h.address = isV4 ? QHostAddress(v4) : peer;
}

void SMART_Tcp_Timer::onReadyRead()
{
    // Every complete line is handled; the exchange may end (and the socket go) on any of them.
    while (m_busy && m_socket && m_socket->canReadLine()) {
        QByteArray raw = m_socket->readLine();
        raw.resize(static_cast<int>(
            std::remove_if(raw.begin(), raw.end(), [](char c) { return c == '\r' || c == '\n'; }) - raw.begin()));
        handleLine(unscrambleText(QString::fromLatin1(raw)));
    }
}

void SMART_Tcp_Timer::handleLine(const QString &clearLine)
{
    if (!hostValid()) {
        fail(ExchangeBadHostIndex, badHostIndexText());
        return;
    }
    HostRecord &h = host();
    if (h.commandQueue.isEmpty() || h.commandIndex > h.commandQueue.size()) {
        fail(ExchangeBadAnswer, badCommandListText());
        return;
    }
    const QStringList parts = clearLine.split(MessageSeparator);
    if (parts.first() == QLatin1String("PAUSED")) {
        fail(ExchangePaused, servicePausedText());
        return;
    }
    const QString next = replyHandler(parts);
    if (!m_busy || !m_socket)
        return;
    armAnswerTimer();
    if (!next.isEmpty())
        writeLine(next);
}
void SMART_Tcp_Timer::onDetectingRetry()
{
    if (!m_busy || !m_socket || !hostValid())
        return;
    if (!m_greeted) {
        // Greeted with "DETECTING": the service's settings and status came in no greeting yet.
        // Connect again for a full greeting, so no later SET can send defaults in their place.
        connectToHost();
        return;
    }
    // The request answered "DETECTING" is asked again, whichever line of the queue it was.
    armAnswerTimer();
    if (!m_lastSent.isEmpty())
        writeLine(m_lastSent);
}

void SMART_Tcp_Timer::onSocketError()
{
    if (!m_busy || !m_socket)
        return;
    m_connectTimer->stop();
    switch (m_socket->error()) {
    case QAbstractSocket::RemoteHostClosedError:
        if (m_disconnectSeen) {
            // The service closes after "DISCONNECTED": the normal end of an exchange.
            dropSocket();
            needEmitCompleted();
        } else {
            // Closed before the exchange was over: nothing complete was received.
            fail(ExchangeSocketError, socketErrorText(m_socket->errorString()));
        }
        return;
    case QAbstractSocket::ConnectionRefusedError:
        fail(ExchangeRefused, connectionRefusedText());
        return;
    case QAbstractSocket::HostNotFoundError:
        fail(ExchangeHostNotFound, hostNotFoundText());
        return;
    default:
        fail(ExchangeSocketError, socketErrorText(m_socket->errorString()));
        return;
    }
}

void SMART_Tcp_Timer::fail(int code, const QString &text)
{
    if (!m_busy)
        return;
    m_lastError = code;
    m_lastErrorText = text;
    dropSocket();
    needEmitCompleted();
}

void SMART_Tcp_Timer::badAnswer()
{
    // The socket is closed too, so the next exchange starts on a fresh connection.
    fail(ExchangeBadAnswer, badAnswerText());
}

void SMART_Tcp_Timer::needEmitCompleted()
{
    if (!m_busy)
        return;
    m_connectTimer->stop();
    m_detectingTimer->stop();
    m_end = QDateTime::currentDateTime();
    m_durationMs = m_start.msecsTo(m_end);
    if (hostValid()) {
        host().lastExchangeOk = m_lastError == ExchangeOk;
        host().commandQueue.clear();
    }
    m_busy = false;
    const bool smtpTest = m_smtpTestPending;
    m_smtpTestPending = false;
    if (!smtpTest)
        emit getSMART_Info_completed(m_host);
}
