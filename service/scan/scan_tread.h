// One surface-scan worker per drive, in the same order as the drive list.
#pragma once

#include <QList>
#include <QString>
#include <QThread>
#include <atomic>

class scan_tread : public QThread {
    Q_OBJECT
public:
    scan_tread(const QString &drivePath, int driveIndex, QObject *parent = nullptr);

    QString drivePath() const { return m_drivePath; }
    int driveIndex() const { return m_driveIndex; }

    // Asks the running scan to stop after the block in progress.
    void requestStop() { m_stopRequested = true; }
    // Stops a running scan and waits for its thread to end, polling every 20 ms.
    void stopAndWait();

protected:
    void run() override;

private:
    QString m_drivePath;
    int m_driveIndex;
    std::atomic_bool m_stopRequested { false };
};

// The process-wide scan-thread list: entry i scans drive index i.
QList<scan_tread *> &scanThreadList();
// Stops every scan, deletes the threads and empties the list.
void clearScanThreads();

// "%1;%2;..." entries of every drive joined with "|"; empty with no drives.
QString formatScanStatus();
// "]![index~;period~;weekday~;yyMMdd~;hhmmss" for every drive; empty with no drives.
QString formatScanSchedule();
