// Texts of the scan page: last scan, result, state and schedule of a disk.
#pragma once

#include "console/core/host_record.h"

#include <QString>

// "Last scan: MM/dd/yyyy hh:mm:ss", or "Never scanned" while the time is the 1980 default.
QString lastScanText(const DiskInfo &disk);
// "The disk is in use or locked by another process" (state 2), "Has bad sectors" or "Ok".
QString scanResultText(const DiskInfo &disk);
// "Scanning (%1%)" while a scan runs, else "Idle".
QString scanStateText(const DiskInfo &disk);
// The schedule: "None", "Once MM/dd/yyyy hh:mm:ss", "Daily hh:mm:ss", "Weekly <day> hh:mm:ss".
QString scheduleText(const DiskInfo &disk);
// "Monday" to "Sunday" for 0 to 6.
QString weekdayName(int weekday);
