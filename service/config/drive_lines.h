// The per-drive lines of the ini file: the schedule line "disk=" and the scan-state line "scan=".
#pragma once

#include "service/disk/drive_record.h"

#include <QString>
#include <QVector>

// The seconds field of a schedule whose date or time is invalid or lies outside 1970 to 2106.
constexpr quint64 InvalidScheduleSeconds = 4294967295u;
// A schedule's local date and time as seconds since 1970-01-01 00:00:00 UTC, or
// InvalidScheduleSeconds.
quint64 scheduleSeconds(const QDate &date, const QTime &time);

// "disk=index!firstSector!lastSector!period!weekday!seconds". Reading InvalidScheduleSeconds (or a
// field that is not a number) gives an invalid date and time, which never fire.
QString formatDriveLine(int index, const DriveRecord &drive);
// "scan=index;0;percent;first;current;yyMMddhhmmss[;a-b,c-d...]"; the time field is empty for a
// time the twelve digits cannot hold (the never-scanned 1 January 1980).
QString formatScanLine(int index, const DriveRecord &drive);

// Each applies one decoded line that starts with its key to the drive it names; lines of the wrong
// shape or naming no drive of `drives` are ignored. True when a drive was changed.
bool applyDriveLine(const QString &line, QVector<DriveRecord> &drives);
bool applyScanLine(const QString &line, QVector<DriveRecord> &drives);

// The time a drive that was never scanned carries: 1 January 1980, 00:00:00 local time.
QDateTime neverScannedTime();
