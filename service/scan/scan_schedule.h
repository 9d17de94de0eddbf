// The scan schedules of the drives as GETSCANSCHED shows them and SETSCANSCHED replaces them.
#pragma once

#include <QString>

// "]![index~;period~;weekday~;yyMMdd~;hhmmss" for every drive; an invalid date or time gives an
// empty field. Empty with no drives.
QString formatScanSchedule();
// Applies "index~;period~;weekday~;yyMMdd~;hhmmss" to the drive it names and saves the whole
// configuration. Anything but five values naming a drive of the list changes and saves nothing;
// false then.
bool parseSetScanSched(const QString &text);
