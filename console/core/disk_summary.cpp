// Plain facts about a disk for reports.
#include "console/core/disk_summary.h"

#include <algorithm>

// Status 1 is OK, 2 warning and 3 alarm, as judgedDiskStatus and hostWorstStatus produce them.
QString statusWord(int status)
{
    switch (status) {
    case 1:
        return QStringLiteral("OK");
    case 2:
        return QStringLiteral("WARNING");
    case 3:
        return QStringLiteral("ALARM");
    default:
        return QStringLiteral("NO DATA");
    }
}

int judgedDiskStatus(const DiskInfo &disk)
{
    // A disk with smartState below 1 counts as no data whatever its health says, and so does a
    // health status outside 1 to 3.
    if (disk.smartState < 1 || disk.healthStatus < 1 || disk.healthStatus > 3)
        return 0;
    return disk.healthStatus;
}

qint64 powerOnHours(const DiskInfo &disk)
{
    const qint64 v = disk.powerOnRaw;
    // For example, raw 7200 in unit 2 (minutes) gives 120 hours. Integer division drops any
    // remainder.
    switch (disk.powerOnUnit) {
    case 1:
        return v;
    case 2:
        return v / 60;
    case 3:
        return v / 120;
    case 4:
        return v / 3600;
    default:
        return -1;
    }
}

int hostWorstStatus(const HostRecord &host)
{
    // An out-of-range greeting status counts as 0, so the result stays within 0 to 3.
    int worst = host.hostStatus >= 0 && host.hostStatus <= 3 ? host.hostStatus : 0;
    for (const DiskInfo &disk : host.disks)
        worst = std::max(worst, judgedDiskStatus(disk));
    return worst;
}
