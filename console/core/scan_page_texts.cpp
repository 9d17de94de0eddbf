// Texts of the scan page.
#include "console/core/scan_page_texts.h"

namespace {

// The same default the scan map uses; a drive reports it until its first scan.
const QDateTime neverScanned(QDate(1980, 1, 1), QTime(0, 0));

QString timeText(const QTime &time)
{
    // A missing or impossible schedule time shows as dashes.
    return time.isValid() ? time.toString(QStringLiteral("hh:mm:ss")) : QStringLiteral("--:--:--");
}

} // namespace

QString lastScanText(const DiskInfo &disk)
{
    // An unreadable time also counts as never scanned.
    if (disk.scanTime == neverScanned || !disk.scanTime.isValid())
        return QStringLiteral("Never scanned");
    return QStringLiteral("Last scan: %1 %2")
        .arg(disk.scanTime.toString(QStringLiteral("MM/dd/yyyy")), disk.scanTime.toString(QStringLiteral("hh:mm:ss")));
}

QString scanResultText(const DiskInfo &disk)
{
    // Checked before the bad ranges, so a locked disk never shows its stored ranges.
    if (disk.scanState == 2)
        return QStringLiteral("The disk is in use or locked by another process");
    return disk.badRanges.isEmpty() ? QStringLiteral("Ok") : QStringLiteral("Has bad sectors");
}

QString scanStateText(const DiskInfo &disk)
{
    if (disk.scanState == 1)
        return QStringLiteral("Scanning (%1%)").arg(disk.scanPercent);
    return QStringLiteral("Idle");
}

QString weekdayName(int weekday)
{
    static const char *const names[] = { "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday" };
    // A day outside 0 to 6 gives an empty name, and the weekly text then has two spaces in a row.
    return weekday >= 0 && weekday < 7 ? QLatin1String(names[weekday]) : QString();
}

QString scheduleText(const DiskInfo &disk)
{
    // Periods 1, 2 and 3 are once, daily and weekly; any other value shows "None".
    switch (disk.schedPeriod) {
    case 1:
        return QStringLiteral("Once %1 %2")
            .arg(disk.schedDate.isValid() ? disk.schedDate.toString(QStringLiteral("MM/dd/yyyy"))
                                          : QStringLiteral("--/--/----"),
                timeText(disk.schedTime));
    case 2:
        return QStringLiteral("Daily %1").arg(timeText(disk.schedTime));
    case 3:
        return QStringLiteral("Weekly %1 %2").arg(weekdayName(disk.schedWeekday), timeText(disk.schedTime));
    default:
        return QStringLiteral("None");
    }
}
