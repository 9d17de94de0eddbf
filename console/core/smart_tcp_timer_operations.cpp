// The exchange operations of the protocol client: the command queue of each exchange.
#include "common/date_time12.h"
#include "console/core/host_record.h"
#include "console/core/smart_tcp_timer.h"

#include <algorithm>

namespace {

// Separates a request's keyword from its arguments, as in "GSTATD]![from]![to"; the fields inside
// one argument are joined by FieldSeparator instead.
const QString MessageSeparator = QStringLiteral("]![");
const QString FieldSeparator = QStringLiteral("~;");

QString decimal(qint64 value)
{
    return QString::number(value);
}

// Booleans travel as "1" or "0".
QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// A text field of SET must not carry a separator, or the service would read shifted fields.
bool fitsInSetField(const QString &text)
{
    // Line breaks are refused along with both separators. An empty field passes.
    return !text.contains(FieldSeparator) && !text.contains(MessageSeparator) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r'));
}

} // namespace

// Resets the per-exchange flags before the host check, so an exchange that fails there starts from
// the same state as one that runs.
bool SMART_Tcp_Timer::beginExchange(const QStringList &lines, bool clearDisks, bool clearHistories)
{
    if (m_busy)
        return false;
    emit connecting(m_host);
    m_start = QDateTime::currentDateTime();
    // Set before the host check because needEmitCompleted does nothing unless busy. An invalid
    // index still ends with ExchangeBadHostIndex and a completion signal after `connecting`.
    m_busy = true;
    m_disconnectSeen = false;
    m_greeted = false;
    m_lastSent.clear();
    m_lastActivity.invalidate();
    if (!hostValid()) {
        m_lastError = ExchangeBadHostIndex;
        m_lastErrorText = badHostIndexText();
        needEmitCompleted();
        return false;
    }
    m_lastError = ExchangeOk;
    m_lastErrorText.clear();
    HostRecord &record = host();
    if (clearDisks)
        record.disks.clear();
    if (clearHistories) {
        record.tempHistory.clear();
        record.rangeHistory.clear();
    }
    // Connecting writes nothing. The first queued line goes out only after the VER greeting, and
    // commandIndex then always points one past the line just sent.
    record.commandQueue = lines;
    record.commandIndex = 0;
    connectToHost();
    return true;
}

// Gives six lines, or seven with the temperature history request. Example: at 14:05, `from` is
// midnight 30 days before today, and `to` is today at 14:05.
QStringList SMART_Tcp_Timer::pollLines() const
{
    QStringList lines { QStringLiteral("ALLDEVINFO"), QStringLiteral("ALLVOLINFO"), QStringLiteral("ALLSMARTINFO"),
        QStringLiteral("GETSCANSCHED") };
    if (m_historyRequests && hostValid() && host().tempHistory.isEmpty()) {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime from(now.date().addDays(-30), QTime(0, 0));
        lines << QStringLiteral("GSTATD]![%1]![%2").arg(formatDateTime12(from), formatDateTime12(now));
    }
    lines << QStringLiteral("GSTATSCAN") << QStringLiteral("DIS");
    return lines;
}

void SMART_Tcp_Timer::getSMART_Info()
{
    if (m_busy)
        return;
    // The disk list is rebuilt on every poll. The histories are kept, so the history request is
    // only added while the temperature history is empty.
    beginExchange(pollLines(), true, false);
}

void SMART_Tcp_Timer::reset_Host()
{
    if (m_busy)
        return;
    // The histories are cleared before the lines are made, so the history request is included.
    if (hostValid()) {
        host().tempHistory.clear();
        host().rangeHistory.clear();
    }
    beginExchange(QStringList { QStringLiteral("RESET") } + pollLines(), true, true);
}

void SMART_Tcp_Timer::setNewSettings_Host()
{
    if (m_busy)
        return;
    if (!hostValid()) {
        // The empty list never runs: beginExchange reports the bad index through the completion
        // signal.
        beginExchange({}, false, false);
        return;
    }
    const HostRecord &h = host();
    // The 18 fields are read by position, so their order here is the order of the SET line.
    const QStringList fields { decimal(h.servicePort), decimal(h.smartInterval), decimal(h.freeSpaceInterval),
        flag(h.popupNotify), flag(h.emailNotify), flag(h.logSysEvLog), h.smtpFrom, h.smtpTo, h.smtpSubj, h.smtpServer,
        flag(h.smtpNeedAuth), h.smtpUser, h.smtpPass, decimal(h.smtpPort), decimal(h.warnTemp), decimal(h.critTemp),
        h.warnTask, h.critTask };
    const bool sendable = std::all_of(fields.begin(), fields.end(), fitsInSetField);
    // The exchange is begun before the check so that a refusal still goes through the normal
    // completion. fail drops the connection before the greeting arrives, so the SET line is never
    // written.
    if (!beginExchange({ QStringLiteral("SET]![") + fields.join(FieldSeparator), QStringLiteral("DIS") }, false, false))
        return;
    if (!sendable) {
        // Never send settings the service would read shifted; nothing was changed.
        fail(ExchangeBadAnswer, badCommandListText());
    }
}

void SMART_Tcp_Timer::getStatRange(const QDateTime &from, const QDateTime &to)
{
    if (m_busy)
        return;
    if (hostValid())
        host().rangeHistory.clear();
    beginExchange(
        { QStringLiteral("GSTATR]![%1]![%2").arg(formatDateTime12(from), formatDateTime12(to)), QStringLiteral("DIS") },
        false, false);
}

void SMART_Tcp_Timer::setScanScheduler(
    int device, int schedPeriod, int schedWeekday, const QDate &date, const QTime &time)
{
    if (m_busy)
        return;
    // Scheduler fields are joined by "~;" within one argument. Example: device 2, period 1,
    // weekday 3 gives "SETSCANSCHED]![2~;1~;3~;" followed by the yyMMdd date, "~;" and the hhmmss
    // time.
    const QString line = QStringLiteral("SETSCANSCHED]![%1~;%2~;%3~;%4~;%5")
                             .arg(device)
                             .arg(schedPeriod)
                             .arg(schedWeekday)
                             .arg(date.toString(QStringLiteral("yyMMdd")), time.toString(QStringLiteral("hhmmss")));
    beginExchange({ line, QStringLiteral("GSTATSCAN"), QStringLiteral("DIS") }, false, false);
}

void SMART_Tcp_Timer::startScanDisk(int device, int blockBytes, qint64 firstSector, qint64 lastSector)
{
    if (m_busy)
        return;
    const QString line
        = QStringLiteral("STARTSCAN]![%1]![%2]![%3]![%4").arg(device).arg(blockBytes).arg(firstSector).arg(lastSector);
    // Each value is its own argument. Example: 0, 512, 0, 1000 gives
    // "STARTSCAN]![0]![512]![0]![1000". GSTATSCAN follows so that the new scan state is read back.
    beginExchange({ line, QStringLiteral("GSTATSCAN"), QStringLiteral("DIS") }, false, false);
}

void SMART_Tcp_Timer::stopScanDisk(int device)
{
    if (m_busy)
        return;
    beginExchange({ QStringLiteral("STOPSCAN]![%1").arg(device), QStringLiteral("GSTATSCAN"), QStringLiteral("DIS") },
        false, false);
}

void SMART_Tcp_Timer::sendSmtpTest(const QString &smtpFields)
{
    if (m_busy)
        return;
    QString text;
    if (hostValid()) {
        const HostRecord &h = host();
        text = QStringLiteral("Test message from computer: %1 (%2)").arg(h.address.toString(), h.computerName);
    }
    // Set before beginExchange because a bad index completes inside it, and needEmitCompleted
    // reads the flag to hold back getSMART_Info_completed.
    m_smtpTestPending = true;
    // The message text is appended as one more "~;" field after the caller's eight.
    if (!beginExchange(
            { QStringLiteral("SMTPTEST]![%1~;%2").arg(smtpFields, text), QStringLiteral("DIS") }, false, false))
        m_smtpTestPending = false;
}
