// Plain facts about a disk for reports: status words and power-on hours.
#pragma once

#include "console/core/host_record.h"

#include <QString>

// "OK", "WARNING", "ALARM", or "NO DATA" for 0 and anything else.
QString statusWord(int status);
// The disk's status when its S.M.A.R.T. data were read, else 0 (no data).
int judgedDiskStatus(const DiskInfo &disk);
// Power-on hours from the power-on value and its unit (1 hours, 2 minutes, 3 half minutes,
// 4 seconds); -1 when the unit is not known.
qint64 powerOnHours(const DiskInfo &disk);
// The worst of the greeting's status and the judged disk statuses.
int hostWorstStatus(const HostRecord &host);
