// The due test of the scan schedules and the tick that starts scheduled scans.
#include "service/scan/scan_scheduler.h"

#include "common/trace_hook.h"
#include "service/scan/scan_tread.h"

namespace {

// Codes stored in DriveRecord::schedPeriod; any other value never fires (firesOn returns false)
// and traceTick writes nothing for it.
enum SchedulePeriod { PeriodOnce = 1, PeriodDaily = 2, PeriodWeekly = 3 };

// A function-local static, so the clock exists before first use; an empty std::function tests
// false in scanSchedulerNow, which then reads the system time.
ScanSchedulerClock &installedClock()
{
    static ScanSchedulerClock clock;
    return clock;
}

QString timeText(const QTime &time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}

QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("MM/dd/yyyy"));
}

// Whether the schedule's period allows a scan on `day`.
bool firesOn(const DriveRecord &drive, const QDate &day)
{
    // Weekly compares schedWeekday + 1 with QDate::dayOfWeek, where Monday is 1, so schedWeekday 0
    // means Monday and 6 means Sunday.
    switch (drive.schedPeriod) {
    case PeriodOnce:
        return drive.schedDate.isValid() && drive.schedDate == day;
    case PeriodDaily:
        return true;
    case PeriodWeekly:
        return drive.schedWeekday + 1 == day.dayOfWeek();
    default:
        return false;
    }
}

// One trace line per drive per tick, whether or not the scan is due; the tm90 field is the end of
// the window.
void traceTick(int index, const DriveRecord &drive, const QDateTime &now, const QDateTime &late)
{
    switch (drive.schedPeriod) {
    case PeriodOnce:
        trace(QStringLiteral("checkScanScheduler() id=%1 dt=%2 tm=%3 cdt=%4 ctm=%5 tm90=%6")
                  .arg(index)
                  .arg(dateText(drive.schedDate), timeText(drive.schedTime), dateText(now.date()), timeText(now.time()),
                      timeText(late.time())));
        break;
    case PeriodDaily:
        trace(QStringLiteral("checkScanScheduler() id=%1 tm=%2 ctm=%3 tm90=%4")
                  .arg(index)
                  .arg(timeText(drive.schedTime), timeText(now.time()), timeText(late.time())));
        break;
    case PeriodWeekly:
        trace(QStringLiteral("checkScanScheduler() id=%1 day=%2 dayofweek=%3 tm=%4 ctm=%5 tm90=%6")
                  .arg(index)
                  .arg(drive.schedWeekday)
                  .arg(now.date().dayOfWeek())
                  .arg(timeText(drive.schedTime), timeText(now.time()), timeText(late.time())));
        break;
    default:
        break;
    }
}

} // namespace

void setScanSchedulerClock(ScanSchedulerClock clock)
{
    installedClock() = std::move(clock);
}

QDateTime scanSchedulerNow()
{
    return installedClock() ? installedClock()() : QDateTime::currentDateTime();
}

bool scheduledScanDue(const DriveRecord &drive, const QDateTime &when, QDateTime &occurrence)
{
    // A schedule with no valid time never fires, and neither does an invalid clock reading.
    if (!drive.schedTime.isValid() || !when.isValid())
        return false;
    // The schedule's date and time are local, so the tick is compared in local time as well.
    const QDateTime now = when.toLocalTime();
    const QDateTime late = now.addSecs(ScanScheduleWindowSeconds);
    // Whole date-times rather than times of day: a window from 23:59:40 to 00:00:22 holds the
    // next day's 00:00:10, and both ticks that see it name the same occurrence.
    for (const QDate &day : { now.date(), late.date() }) {
        // When now and late fall on the same date that day is tested twice with the same result;
        // across midnight, e.g. now 23:59:40 and late 00:00:22, the second day is tested too.
        if (!firesOn(drive, day))
            continue;
        const QDateTime candidate(day, drive.schedTime, Qt::LocalTime);
        // Both ends are inclusive: with schedTime 08:00:00, ticks at 07:59:20 (late 08:00:02) and
        // at 08:00:00 both find the same 08:00:00 occurrence.
        if (candidate.isValid() && now <= candidate && candidate <= late) {
            occurrence = candidate;
            return true;
        }
    }
    return false;
}

void runScanScheduler(const QDateTime &when)
{
    // now and late are computed here only for the trace; scheduledScanDue derives its own window
    // from now.
    const QDateTime now = when.toLocalTime();
    const QDateTime late = now.addSecs(ScanScheduleWindowSeconds);
    const QVector<DriveRecord> &drives = driveList();
    const QList<scan_tread *> &threads = scanThreadList();
    for (int i = 0; i < drives.size(); ++i) {
        const DriveRecord &drive = drives.at(i);
        traceTick(i, drive, now, late);
        QDateTime occurrence;
        // Drives and threads are parallel lists with the same index; a drive with no thread is
        // never started.
        if (!scheduledScanDue(drive, now, occurrence) || i >= threads.size())
            continue;
        scan_tread *thread = threads.at(i);
        const bool running = thread->isRunning();
        if (drive.schedPeriod == PeriodOnce)
            trace(QStringLiteral("device ID=%1 procIsRunning=%2 fSec=%3 lSec=%4")
                      .arg(i)
                      .arg(running ? 1 : 0)
                      .arg(0)
                      .arg(drive.lastSector()));
        // A running scan (manual, or this occurrence's) is left alone; a finished one is not
        // started again by a later tick for the same occurrence.
        if (running || thread->lastScheduledStart == occurrence)
            continue;
        // Scheduled scans cover sector 0 to the drive's last sector; the occurrence is recorded
        // only when startScan succeeds, so a refused start is tried again by later ticks inside
        // the same window.
        if (startScan(i, ScheduledScanBlockBytes, 0, drive.lastSector()))
            thread->lastScheduledStart = occurrence;
    }
}
