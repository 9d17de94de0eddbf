#include "service/scan/scan_tread.h"

#include "common/date_time12.h"
#include "service/disk/drive_record.h"

scan_tread::scan_tread(const QString &drivePath, int driveIndex, QObject *parent)
    : QThread(parent)
    , m_drivePath(drivePath)
    , m_driveIndex(driveIndex)
{
}

void scan_tread::stopAndWait()
{
    requestStop();
    while (isRunning())
        QThread::msleep(20);
}

void scan_tread::run()
{
    // The scan engine arrives with the surface-scan work.
}

QList<scan_tread *> &scanThreadList()
{
    static QList<scan_tread *> threads;
    return threads;
}

void clearScanThreads()
{
    QList<scan_tread *> &threads = scanThreadList();
    for (scan_tread *thread : threads) {
        if (thread->isRunning())
            thread->stopAndWait();
        delete thread;
    }
    threads.clear();
}

QString formatScanStatus()
{
    const QVector<DriveRecord> &drives = driveList();
    const QList<scan_tread *> &threads = scanThreadList();
    QStringList entries;
    for (int i = 0; i < drives.size(); ++i) {
        const DriveRecord &drive = drives.at(i);
        const bool running = i < threads.size() && threads.at(i)->isRunning();
        const int state = running ? 1 : (drive.scanFailed == 1 ? 2 : 0);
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
