// The scan scheduler: every tick starts the scans whose scheduled time falls within the next 42
// seconds. The clock is injectable, so that tests never wait for a time of day.
#pragma once

#include "service/disk/drive_record.h"

#include <QDateTime>
#include <functional>

using ScanSchedulerClock = std::function<QDateTime()>;

// Replaces the scheduler's clock; an empty one restores the local system time.
void setScanSchedulerClock(ScanSchedulerClock clock);
// The scheduler's current local time, to the millisecond.
QDateTime scanSchedulerNow();

// How far ahead of a tick a scheduled time is taken as due.
constexpr int ScanScheduleWindowSeconds = 42;
// The block size of every scheduled scan.
constexpr quint32 ScheduledScanBlockBytes = 262144;

// True when `drive`'s schedule has an occurrence from `now` to `now` + 42 s, the end included;
// `occurrence` then receives it. A window that reaches into the next day finds that day's
// occurrence. An invalid time, or a one-time schedule with an invalid date, never fires.
bool scheduledScanDue(const DriveRecord &drive, const QDateTime &now, QDateTime &occurrence);

// One tick: traces every schedule it looks at and starts, over the whole drive, each due scan
// whose drive is idle, once per occurrence.
void runScanScheduler(const QDateTime &now);
