// Formats the scan fields of every drive, taking the workers' latest progress first.
#include "service/scan/scan_status.h"

#include "common/date_time12.h"
#include "service/disk/drive_record.h"
#include "service/scan/scan_tread.h"

#include <QStringList>

QString formatScanStatus()
{
    // Running states first: a worker that ends in between then shows state 1 with its final
    // fields, never state 0 with fields of the middle of its run.
    const QList<scan_tread *> &threads = scanThreadList();
    QVector<bool> running;
    for (const scan_tread *thread : threads)
        running.append(thread->isRunning());
    collectScanProgress();
    const QVector<DriveRecord> &drives = driveList();
    QStringList entries;
    for (int i = 0; i < drives.size(); ++i) {
        const DriveRecord &drive = drives.at(i);
        const int state = running.value(i, false) ? 1 : (drive.scanFailed == 1 ? 2 : 0);
        QString entry = QStringLiteral("%1;%2;%3;%4;%5;%6;")
                            .arg(i)
                            .arg(state)
                            .arg(drive.scanPercent)
                            .arg(drive.scanFirstSector)
                            .arg(drive.scanCurrentSector)
                            .arg(drive.scanTime.isNull() ? QString() : formatDateTime12(drive.scanTime));
        for (const SectorRange &range : drive.badRanges)
            entry += QStringLiteral("%1-%2,").arg(range.first).arg(range.second);
        entry.chop(1);
        entries << entry;
    }
    return entries.join(QLatin1Char('|'));
}
