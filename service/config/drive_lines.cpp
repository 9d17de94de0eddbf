// Formatting and reading the "disk=" and "scan=" lines.
#include "service/config/drive_lines.h"

#include "common/date_time12.h"

#include <QStringList>

namespace {

// Both keys are matched only at the start of a decoded line and are written back as the prefix of
// the same lines.
const QLatin1String DriveKey("disk=");
const QLatin1String ScanKey("scan=");

// A drive index from a line: a decimal number naming an entry of `drives`, else -1.
int driveIndexOf(const QString &field, const QVector<DriveRecord> &drives)
{
    bool ok = false;
    // A field that is empty or not a decimal number fails toInt; "5" with three drives also gives
    // -1, so a line for a drive that is gone is dropped.
    const int index = field.toInt(&ok);
    return ok && index >= 0 && index < drives.size() ? index : -1;
}

bool twelveDigitsHold(const QDateTime &time)
{
    // The twelve-digit form carries a two-digit year, so only local-time years 2000 to 2099 are
    // written; any other time leaves the field empty, and applyScanLine reads an empty field back
    // as neverScannedTime.
    if (!time.isValid())
        return false;
    const int year = time.toLocalTime().date().year();
    return year >= 2000 && year <= 2099;
}

} // namespace

quint64 scheduleSeconds(const QDate &date, const QTime &time)
{
    if (!date.isValid() || !time.isValid())
        return InvalidScheduleSeconds;
    // The result must fit the 32-bit marker range: a local date before 1970 gives negative seconds
    // and one past early 2106 reaches the marker, and both come out as InvalidScheduleSeconds.
    const qint64 seconds = QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch();
    return seconds < 0 || quint64(seconds) >= InvalidScheduleSeconds ? InvalidScheduleSeconds : quint64(seconds);
}

QDateTime neverScannedTime()
{
    return QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::LocalTime);
}

QString formatDriveLine(int index, const DriveRecord &drive)
{
    // Always six '!'-separated fields, which is exactly the count applyDriveLine accepts; a
    // schedule with an invalid date ends in "!4294967295".
    return DriveKey
        + QStringList { QString::number(index), QString::number(drive.schedFirstSector),
              QString::number(drive.schedLastSector), QString::number(drive.schedPeriod),
              QString::number(drive.schedWeekday), QString::number(scheduleSeconds(drive.schedDate, drive.schedTime)) }
              .join(QLatin1Char('!'));
}

QString formatScanLine(int index, const DriveRecord &drive)
{
    // The second field is always "0" and is never read back. The line closes with ';', and each
    // bad range adds "first-last,".
    QString line = ScanKey
        + QStringList { QString::number(index), QStringLiteral("0"), QString::number(drive.scanPercent),
              QString::number(drive.scanFirstSector), QString::number(drive.scanCurrentSector),
              twelveDigitsHold(drive.scanTime) ? formatDateTime12(drive.scanTime) : QString() }
              .join(QLatin1Char(';'))
        + QLatin1Char(';');
    // Ranges (10,20) and (30,40) give "...;10-20,30-40" after the chop. With no ranges the chop
    // leaves six fields, which applyScanLine accepts without reading a range field.
    for (const SectorRange &range : drive.badRanges)
        line += QString::number(range.first) + QLatin1Char('-') + QString::number(range.second) + QLatin1Char(',');
    line.chop(1); // the trailing comma, or the trailing semicolon when there are no ranges
    return line;
}

bool applyDriveLine(const QString &line, QVector<DriveRecord> &drives)
{
    if (!line.startsWith(DriveKey))
        return false;
    const QStringList fields = line.mid(DriveKey.size()).split(QLatin1Char('!'));
    // A line with five or seven fields is ignored as a whole, leaving the drive's schedule as it
    // was.
    if (fields.size() != 6)
        return false;
    const int index = driveIndexOf(fields.at(0), drives);
    if (index < 0)
        return false;
    DriveRecord &drive = drives[index];
    // These take no ok flag: a non-numeric field sets the value to 0 instead of rejecting the
    // line.
    drive.schedFirstSector = fields.at(1).toULongLong();
    drive.schedLastSector = fields.at(2).toULongLong();
    drive.schedPeriod = fields.at(3).toInt();
    drive.schedWeekday = fields.at(4).toInt();
    // The mark of an invalid date or time (and anything unreadable) must not come back as
    // 7 February 2106 at a time of day that would fire every day.
    bool ok = false;
    const quint64 seconds = fields.at(5).toULongLong(&ok);
    if (!ok || seconds >= InvalidScheduleSeconds) {
        drive.schedDate = QDate();
        drive.schedTime = QTime();
    } else {
        // Seconds are turned back into local date and time, so the local values that
        // scheduleSeconds stored return.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::LocalTime);
        drive.schedDate = when.date();
        drive.schedTime = when.time();
    }
    return true;
}

bool applyScanLine(const QString &line, QVector<DriveRecord> &drives)
{
    if (!line.startsWith(ScanKey))
        return false;
    const QStringList fields = line.mid(ScanKey.size()).split(QLatin1Char(';'));
    // Only a line with exactly seven fields has its ranges read; an eighth field still clears the
    // ranges and adds none.
    if (fields.size() < 6)
        return false;
    const int index = driveIndexOf(fields.at(0), drives);
    if (index < 0)
        return false;
    DriveRecord &drive = drives[index];
    // The stored second field is ignored; every restored drive starts with no scan failure.
    drive.scanFailed = 0;
    drive.scanPercent = fields.at(2).toInt();
    drive.scanFirstSector = fields.at(3).toULongLong();
    drive.scanCurrentSector = fields.at(4).toULongLong();
    drive.scanTime = fields.at(5).isEmpty() ? neverScannedTime() : parseDateTime12(fields.at(5));
    drive.badRanges.clear();
    if (fields.size() == 7) {
        // Each part is checked on its own: "7" or "5-" is skipped while the other ranges of the
        // line are kept.
        for (const QString &part : fields.at(6).split(QLatin1Char(','))) {
            const QStringList sectors = part.split(QLatin1Char('-'));
            bool firstOk = false;
            bool lastOk = false;
            if (sectors.size() != 2)
                continue;
            const quint64 first = sectors.at(0).toULongLong(&firstOk);
            const quint64 last = sectors.at(1).toULongLong(&lastOk);
            if (firstOk && lastOk)
                drive.badRanges.append(SectorRange(first, last));
        }
    }
    return true;
}
