// Formatting and parsing of the schedule texts of GETSCANSCHED and SETSCANSCHED.
#include "service/scan/scan_schedule.h"

#include "common/trace_hook.h"
#include "service/config/configuration.h"
#include "service/disk/drive_record.h"

#include <QStringList>

namespace {

// The pair of characters at `position` as a number; anything but two digits (also a pair past
// the end of the text) counts as 0.
int digitPair(const QString &text, int position)
{
    if (position + 2 > text.size())
        return 0;
    const QChar tens = text.at(position);
    const QChar ones = text.at(position + 1);
    if (tens < QLatin1Char('0') || tens > QLatin1Char('9') || ones < QLatin1Char('0') || ones > QLatin1Char('9'))
        return 0;
    return (tens.unicode() - '0') * 10 + (ones.unicode() - '0');
}

} // namespace

QString formatScanSchedule()
{
    const QVector<DriveRecord> &drives = driveList();
    QString text;
    for (int i = 0; i < drives.size(); ++i) {
        const DriveRecord &drive = drives.at(i);
        text += QStringLiteral("]![%1~;%2~;%3~;%4~;%5")
                    .arg(i)
                    .arg(drive.schedPeriod)
                    .arg(drive.schedWeekday)
                    .arg(drive.schedDate.isValid() ? drive.schedDate.toString(QStringLiteral("yyMMdd")) : QString())
                    .arg(drive.schedTime.isValid() ? drive.schedTime.toString(QStringLiteral("hhmmss")) : QString());
    }
    return text;
}

bool parseSetScanSched(const QString &text)
{
    const QStringList parts = text.split(QStringLiteral("~;"));
    trace(QStringLiteral("parseSetScanSched Numbers of params: %1 Line: %2").arg(parts.size()).arg(text));
    if (parts.size() != 5)
        return false;
    // An index that is not a number names no drive (rather than drive 0).
    bool indexOk = false;
    const int index = parts.at(0).toInt(&indexOk);
    QVector<DriveRecord> &drives = driveList();
    if (!indexOk || index < 0 || index >= drives.size())
        return false;
    DriveRecord &drive = drives[index];
    drive.schedPeriod = parts.at(1).toInt();
    drive.schedWeekday = parts.at(2).toInt();
    const QString &date = parts.at(3);
    const QString &time = parts.at(4);
    // QDate and QTime turn an impossible value into an invalid one, which never fires.
    drive.schedDate = QDate(2000 + digitPair(date, 0), digitPair(date, 2), digitPair(date, 4));
    drive.schedTime = QTime(digitPair(time, 0), digitPair(time, 2), digitPair(time, 4), 0);
    writeConfiguration();
    return true;
}
