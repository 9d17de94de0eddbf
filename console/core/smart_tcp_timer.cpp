// Placeholder: the exchange engine follows.
#include "console/core/smart_tcp_timer.h"

#include <QHostInfo>
#include <QTimer>

SMART_Tcp_Timer::SMART_Tcp_Timer(int host, QObject *parent)
    : QObject(parent)
    , m_host(host)
{
}
SMART_Tcp_Timer::~SMART_Tcp_Timer() = default;
void SMART_Tcp_Timer::startPollTimer(int) { }
void SMART_Tcp_Timer::stopPollTimer() { }
bool SMART_Tcp_Timer::pollTimerActive() const
{
    return false;
}
void SMART_Tcp_Timer::startIdleTimer(int) { }
void SMART_Tcp_Timer::setTimeouts(int a, int b)
{
    m_thisComputerTimeoutMs = a;
    m_otherHostTimeoutMs = b;
}
void SMART_Tcp_Timer::getSMART_Info() { }
void SMART_Tcp_Timer::reset_Host() { }
void SMART_Tcp_Timer::setNewSettings_Host() { }
void SMART_Tcp_Timer::getStatRange(const QDateTime &, const QDateTime &) { }
void SMART_Tcp_Timer::setScanScheduler(int, int, int, const QDate &, const QTime &) { }
void SMART_Tcp_Timer::startScanDisk(int, int, qint64, qint64) { }
void SMART_Tcp_Timer::stopScanDisk(int) { }
void SMART_Tcp_Timer::sendSmtpTest(const QString &) { }
void SMART_Tcp_Timer::stopTimer() { }
void SMART_Tcp_Timer::notActive() { }
void SMART_Tcp_Timer::cancelConnectionTimeout() { }
void SMART_Tcp_Timer::onConnected() { }
void SMART_Tcp_Timer::onReadyRead() { }
void SMART_Tcp_Timer::onSocketError() { }
void SMART_Tcp_Timer::onHostLookedUp(const QHostInfo &) { }
void SMART_Tcp_Timer::onDetectingRetry() { }
