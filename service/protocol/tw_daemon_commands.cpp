// The command table of the protocol server: every keyword, its arguments and its replies.
#include "service/protocol/tw_daemon.h"

#include "common/date_time12.h"
#include "common/scramble.h"
#include "service/alerts/alert_notifier.h"
#include "service/alerts/smtp_sender.h"
#include "service/alerts/smtp_sender_message.h"
#include "service/alerts/smtp_sender_trace.h"
#include "service/alerts/temperature_log.h"
#include "service/config/configuration.h"
#include "service/disk/drive_record.h"
#include "service/disk/payload_records.h"
#include "service/protocol/history_reply_stream.h"
#include "service/protocol/user_accounts.h"
#include "service/protocol/version_record.h"
#include "service/protocol/wire_format.h"
#include "service/scan/scan_schedule.h"
#include "service/scan/scan_status.h"
#include "service/scan/scan_tread.h"
#include "service/settings/password_placeholder.h"
#include "service/settings/service_settings.h"

#include <QHostInfo>
#include <QThread>

namespace {

// The reply to a keyword the table does not match. It is also sent for a history request without
// both bounds and for an SMTP test that does not start.
const QString UnknownCommand = QStringLiteral("UNKNOWN COMMAND - Command list:");

// Poll intervals that arrive by the protocol are held to at least this: a shorter one would make the health check
// run, and write temperature records, many times a second. A shorter value leaves the stored one.
constexpr qint64 MinProtocolIntervalMs = 10000;

qint64 heldInterval(qint64 requested, qint64 stored)
{
    // For example, a requested 5000 with 60000 stored gives 60000, and a requested 10000 gives
    // 10000. Zero and negative requests also keep the stored value.
    return requested >= MinProtocolIntervalMs ? requested : stored;
}

// A missing or non-numeric number counts as 0.
int intField(const QStringList &fields, int index)
{
    // QStringList::value gives an empty string past the end. A request that leaves out the index
    // therefore addresses index 0.
    return fields.value(index).toInt();
}

bool validDrive(int index)
{
    // The upper bound is the drive list's size at the moment of the request. Negative numbers fail
    // here.
    return index >= 0 && index < driveList().size();
}

} // namespace

QByteArray TwDaemon::dispatchCommand(const QStringList &fields)
{
    // The paused and detecting states answer before the keyword is looked at. Even a keep-alive or
    // a malformed request then gets "PAUSED" or "DETECTING".
    if (paused)
        return prepareReply(QStringLiteral("PAUSED"));
    if (detecting)
        return prepareReply(QStringLiteral("DETECTING"));
    const QString &keyword = fields.first();
    if (keyword == QLatin1String("~ERR"))
        return prepareReply(QStringLiteral("ERR"));

    // n guards the keywords that need arguments. With too few fields they fall through to
    // UnknownCommand; for example, a STARTSCAN with three fields gets the unknown-command text and
    // not a scan reply.
    const int n = fields.size();
    QString reply;
    if (keyword == QLatin1String("BLABLA")) {
        // This returns before prepareReply, so not even CR LF is written.
        return QByteArray(); // keep-alive: nothing is written
    } else if (keyword == QLatin1String("VER")) {
        // VER here answers with the six-field short record, not the full greeting record.
        reply = shortVersionRecord(serviceSettings(), QHostInfo::localHostName());
    } else if (keyword == QLatin1String("RESET")) {
        // resetInfo and update_ALL finish inside the request, so the _OK reply is written only
        // after they return.
        resetInfo();
        reply = QStringLiteral("RESET_OK");
    } else if (keyword == QLatin1String("REFRESH")) {
        update_ALL();
        reply = QStringLiteral("REFRESH_OK");
    } else if (keyword == QLatin1String("DEVCOUNT")) {
        reply = QStringLiteral("DEVCOUNT,%1").arg(driveList().size());
    } else if (keyword == QLatin1String("SETTIME")) {
        reply = commandSetTime(fields);
    } else if (keyword == QLatin1String("DEVINFO")) {
        reply = commandDevInfo(fields);
    } else if (keyword == QLatin1String("ALLDEVINFO")) {
        // The ALL forms put the field separator between keyword and records. The single-drive
        // forms use commas.
        reply = QStringLiteral("ALLDEVINFO_OK]![") + allDeviceRecords(driveList());
    } else if (keyword == QLatin1String("VOLINFO")) {
        reply = commandVolInfo(fields);
    } else if (keyword == QLatin1String("ALLVOLINFO")) {
        reply = QStringLiteral("ALLVOLINFO_OK]![") + allVolumeRecords(driveList());
    } else if (keyword == QLatin1String("ALLSMARTINFO")) {
        reply = QStringLiteral("ALLSMARTINFO_OK]![") + allSmartRecords(driveList());
    } else if (keyword == QLatin1String("SMARTINFO")) {
        reply = commandSmartInfo(fields, false);
    } else if (keyword == QLatin1String("SMARTVALUE")) {
        reply = commandSmartInfo(fields, true);
    } else if (keyword == QLatin1String("USERCOUNT")) {
        reply = QStringLiteral("USERCOUNT,%1").arg(userCount(m_accounts));
    } else if (keyword == QLatin1String("USERINFO")) {
        const int index = intField(fields, 1);
        // The index is echoed. With an index outside the account list the reply ends in an empty
        // tail, e.g. "USERINFO,7,".
        reply = QStringLiteral("USERINFO,%1,%2").arg(index).arg(userInfo(m_accounts, index));
    } else if (keyword == QLatin1String("CHECKPASS")) {
        reply = QStringLiteral("CHECKPASS,%1").arg(authenticateUser(fields.value(1), fields.value(2)));
    } else if (keyword == QLatin1String("SET") && n >= 2) {
        reply = commandSet(fields);
    } else if (keyword == QLatin1String("SETSCANSCHED") && n >= 2) {
        // The result of parseSetScanSched is not used. The reply is the whole current schedule
        // either way, so a refused change shows up only as unchanged values.
        parseSetScanSched(fields.at(1));
        reply = QStringLiteral("SCANSCHED") + formatScanSchedule();
    } else if (keyword == QLatin1String("GETSCANSCHED")) {
        reply = QStringLiteral("SCANSCHED") + formatScanSchedule();
    } else if (keyword == QLatin1String("STARTSCAN") && n >= 5) {
        reply = commandStartScan(fields);
    } else if (keyword == QLatin1String("STOPSCAN") && n >= 2) {
        reply = commandStopScan(fields);
    } else if (keyword == QLatin1String("GSTATSCAN")) {
        reply = QStringLiteral("STATSCAN]![") + formatScanStatus();
    } else if (keyword == QLatin1String("GSTATD") || keyword == QLatin1String("GSTATR")) {
        // The history is built whole here. Requests that isStreamedHistoryRequest accepts normally
        // go to startHistoryReply instead, so this serves the rest, for example one with too few
        // fields, which gets UnknownCommand.
        reply = commandTemperatureHistory(fields);
    } else if (keyword == QLatin1String("DIS")) {
        // Only the reply text is produced; this method closes nothing.
        reply = QStringLiteral("DISCONNECTED");
    } else {
        reply = UnknownCommand;
    }
    // Every reply except the keep-alive leaves here scrambled and ended by CR LF.
    return prepareReply(reply);
}

QString TwDaemon::commandDevInfo(const QStringList &fields) const
{
    const int drive = intField(fields, 1);
    // A bad index is echoed in brackets. For example, "DEVINFO,9" with three drives gives
    // "DEVINFO_ERR,[9]".
    if (!validDrive(drive))
        return QStringLiteral("DEVINFO_ERR,[%1]").arg(drive);
    return QStringLiteral("DEVINFO_OK,%1,%2").arg(drive).arg(deviceRecord(driveList().at(drive)));
}

QString TwDaemon::commandVolInfo(const QStringList &fields) const
{
    // With fewer than three fields both indexes are 0, whatever a lone drive field says.
    const bool both = fields.size() >= 3;
    const int drive = both ? intField(fields, 1) : 0;
    const int volume = both ? intField(fields, 2) : 0;
    if (!validDrive(drive))
        return QStringLiteral("VOLINFO_ERR,[%1]").arg(drive);
    const QVector<VolumeRecord> &volumes = driveList().at(drive).volumes;
    // A bad volume names both indexes, e.g. "VOLINFO_ERR,[1,4]". A drive with no volumes answers
    // every index with an error.
    if (volume < 0 || volume >= volumes.size())
        return QStringLiteral("VOLINFO_ERR,[%1,%2]").arg(drive).arg(volume);
    return QStringLiteral("VOLINFO_OK,%1,%2,%3").arg(drive).arg(volume).arg(volumeRecord(volumes.at(volume)));
}

QString TwDaemon::commandSmartInfo(const QStringList &fields, bool valuesOnly) const
{
    // One handler serves two keywords. valuesOnly picks both the keyword echoed in the reply and
    // the record type.
    const QString keyword = valuesOnly ? QStringLiteral("SMARTVALUE") : QStringLiteral("SMARTINFO");
    const int drive = intField(fields, 1);
    if (!validDrive(drive))
        return QStringLiteral("%1_ERR,[%2]").arg(keyword).arg(drive);
    const DriveRecord &record = driveList().at(drive);
    return QStringLiteral("%1_OK,%2,%3")
        .arg(keyword)
        .arg(drive)
        .arg(valuesOnly ? attributeValueRecord(record) : smartRecord(record));
}

QString TwDaemon::commandSetTime(const QStringList &fields)
{
    ServiceSettings &settings = serviceSettings();
    const qint64 smartMs = fields.value(1).toLongLong();
    const qint64 freeMs = fields.value(2).toLongLong();
    // A missing or non-numeric field reads as 0 and is refused with the current values. Values
    // from 1 to 9999 pass this check but keep the stored value: "SETTIME,5000,60000" with 30000
    // and 300000 stored answers "SETTIME_OK,30000,60000".
    if (fields.size() < 3 || smartMs < 1 || freeMs < 1)
        return QStringLiteral("SETTIME_ERR,%1,%2").arg(settings.SMARTPollInterval).arg(settings.FreeSpacePollInterval);
    // Saved with the next configuration write; the running timers keep their period.
    settings.SMARTPollInterval = heldInterval(smartMs, settings.SMARTPollInterval);
    settings.FreeSpacePollInterval = heldInterval(freeMs, settings.FreeSpacePollInterval);
    return QStringLiteral("SETTIME_OK,%1,%2").arg(settings.SMARTPollInterval).arg(settings.FreeSpacePollInterval);
}

QString TwDaemon::commandSet(const QStringList &fields)
{
    const QString separator = QStringLiteral("~;");
    // fields.at(1) exists because dispatchCommand routes SET here only with at least two fields.
    QStringList parts = fields.at(1).split(separator);
    // Parts 1 and 2 get the same 10-second floor as SETTIME before parseSetCommand sees them. A
    // text with fewer than three parts goes on unchanged.
    if (parts.size() >= 3) {
        const ServiceSettings &settings = serviceSettings();
        parts[1] = QString::number(heldInterval(parts.at(1).toLongLong(), settings.SMARTPollInterval));
        parts[2] = QString::number(heldInterval(parts.at(2).toLongLong(), settings.FreeSpacePollInterval));
    }
    if (parseSetCommand(parts.join(separator)))
        reListenPending = true;
    // The health check runs after every SET, whether or not the text parsed, and the reply is
    // SET_OK in both cases.
    checkHealth();
    return QStringLiteral("SET_OK");
}

bool TwDaemon::isStreamedHistoryRequest(const QStringList &fields) const
{
    // Paused, detecting and malformed requests get their short replies from dispatchCommand.
    return !paused && !detecting && fields.size() >= 3
        && (fields.first() == QLatin1String("GSTATD") || fields.first() == QLatin1String("GSTATR"));
}

HistoryReplyStream *TwDaemon::startHistoryReply(QIODevice *device, const QStringList &fields)
{
    const QString prefix
        = fields.first() == QLatin1String("GSTATD") ? QStringLiteral("STATD]![") : QStringLiteral("STATR]![");
    // fields.at(1) and at(2) need the three fields that isStreamedHistoryRequest checks, so that
    // check must come first.
    return new HistoryReplyStream(device, prefix, serviceSettings().serviceDirectory + TemperatureLogName,
        parseDateTime12(fields.at(1)), parseDateTime12(fields.at(2)), drawScrambleStep());
}

QString TwDaemon::commandTemperatureHistory(const QStringList &fields) const
{
    QString history;
    // temperatureHistory fills history from the log in the service directory and reports whether
    // the request held a usable range.
    if (!temperatureHistory(serviceSettings().serviceDirectory, fields, history))
        return UnknownCommand; // without both bounds there is no range to report
    return (fields.first() == QLatin1String("GSTATD") ? QStringLiteral("STATD]![") : QStringLiteral("STATR]!["))
        + history;
}

QString TwDaemon::commandStartScan(const QStringList &fields)
{
    // Every number must read as such: a block size or sector that does not parse starts nothing
    // rather than a scan of sector 0 or with no block size. The reply is the same either way.
    bool driveOk = false;
    bool blockOk = false;
    bool firstOk = false;
    bool lastOk = false;
    // All four fields exist because dispatchCommand routes STARTSCAN here only with at least five
    // fields.
    const int drive = fields.at(1).toInt(&driveOk);
    const quint32 blockBytes = fields.at(2).toUInt(&blockOk);
    const quint64 firstSector = fields.at(3).toULongLong(&firstOk);
    const quint64 lastSector = fields.at(4).toULongLong(&lastOk);
    if (driveOk && blockOk && firstOk && lastOk)
        startScan(drive, blockBytes, firstSector, lastSector);
    // The reply echoes the drive text as sent, not the parsed number.
    return QStringLiteral("STARTEDSCAN]![") + fields.at(1);
}

QString TwDaemon::commandStopScan(const QStringList &fields)
{
    const int drive = intField(fields, 1);
    QList<scan_tread *> &threads = scanThreadList();
    // The index is checked against the scan thread list, not the drive list.
    if (drive >= 0 && drive < threads.size()) {
        threads.at(drive)->requestStop();
        // The calling thread blocks for 100 ms after the stop request before the reply is built.
        // An index out of range replies at once.
        QThread::msleep(100);
    }
    return QStringLiteral("STOPEDSCAN]![") + fields.at(1);
}

void TwDaemon::connectSmtpSender()
{
    // With no mail sender nothing is connected, and startSmtpTest refuses too.
    if (smtp_sender *sender = m_alerts.mailSender()) {
        connect(sender, &smtp_sender::smtpSenderError, this, &TwDaemon::smtpSenderError);
        connect(sender, &smtp_sender::smtpSenderOk, this, &TwDaemon::smtpSenderOk);
    }
}

QByteArray TwDaemon::answerSmtpTest(QIODevice *client, const QStringList &fields)
{
    // An empty result means no reply now; the outcome reaches the client later through the
    // sender's signals. Without a parameter field the reply is the unknown-command text.
    if (fields.size() >= 2 && startSmtpTest(client, fields.at(1)))
        return QByteArray(); // the result follows when the dialogue ends
    return prepareReply(UnknownCommand);
}

bool TwDaemon::startSmtpTest(QIODevice *client, const QString &parameters)
{
    smtp_sender *sender = m_alerts.mailSender();
    // A test is never started over a mail in progress.
    if (!sender || sender->isSending())
        return false;
    // The trace counts parameters as separators plus one, e.g. "a~;b~;c" logs 3, and shows the
    // text with the password hidden.
    smtpTrace(QStringLiteral("Numbers of params: %1 %2")
                  .arg(parameters.count(QStringLiteral("~;")) + 1)
                  .arg(hideSmtpTestPassword(parameters)));
    SmtpMailSettings settings;
    QString body;
    // A parse failure returns before currentClient or the pending flag change.
    if (!parseSmtpTestParameters(parameters, settings, body))
        return false;
    settings.password = requestedSmtpPassword(settings.password, serviceSettings().smtpPass);
    // The test settings stay in the sender until the next alert mail copies the service settings; never saved.
    currentClient = client;
    sender->setMailSettings(settings);
    sender->message = normaliseMessageText(mailText(settings, body));
    smtpTestPending = true;
    sender->startMail();
    return true;
}
