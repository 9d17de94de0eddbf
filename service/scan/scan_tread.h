// The surface-scan worker: one thread per drive, in the same order as the drive list, reading a
// range of sectors block by block and recording every block that cannot be read.
#pragma once

#include "platform/drive_access.h"
#include "service/disk/drive_record.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QThread>
#include <QVector>
#include <atomic>
#include <memory>
#include <mutex>

// A drive's scan fields as its worker last wrote them.
struct ScanProgress {
    QDateTime scanTime;
    qint32 scanFailed = 0;
    qint32 scanPercent = 0;
    quint64 scanFirstSector = 0;
    quint64 scanCurrentSector = 0;
    QVector<SectorRange> badRanges;
};

class scan_tread : public QThread {
    Q_OBJECT
public:
    scan_tread(std::shared_ptr<const DriveBackend> drives, const QString &devicePath, int driveIndex,
        QObject *parent = nullptr);
    // Waits for a running scan to end; ask it to stop first.
    ~scan_tread() override;

    // The drive's position in the drive list and its device path.
    const int driveIndex;
    const QString devicePath;

    // The range of the next or last run; only while the thread is not running.
    void setRange(quint32 blockBytes, quint64 firstSector, quint64 lastSector);
    quint32 rangeBlockBytes() const;
    quint64 rangeFirstSector() const;
    quint64 rangeLastSector() const;

    // Asks the running scan to stop after the block in progress.
    void requestStop() { stopRequested = true; }
    // Stops a running scan and waits for its thread to end, polling every 20 ms.
    void stopAndWait();

    // True once a run has begun: from then on its progress, not the saved scan line, describes
    // the drive.
    bool hasProgress() const;
    // A consistent copy of the scan fields, taken while the worker may be writing them.
    ScanProgress progress() const;

    // The scheduled start this worker last began, so that one occurrence starts one scan.
    QDateTime lastScheduledStart;

protected:
    void run() override;

private:
    // Ends the run with `scanFailed` set: the drive did not open, or it left the machine.
    void recordFailure();
    template <typename Change> void update(Change change);

    const std::shared_ptr<const DriveBackend> m_drives;
    // Held by a run from its first to its last step, so that whatever follows the end of a run
    // (a new range, the deletion) is ordered after it by a lock, not only by the thread state.
    mutable std::mutex m_runMutex;
    quint32 blockBytes = 65536;
    quint64 firstSector = 0;
    quint64 lastSector = 0;
    std::atomic_bool stopRequested { false };

    mutable std::mutex m_progressMutex;
    ScanProgress m_progress;
    bool m_hasProgress = false;
};

// The process-wide scan-thread list: entry i scans drive index i.
QList<scan_tread *> &scanThreadList();
// Stops every scan, keeps each worker's progress in the drive list, deletes the threads and
// empties the list.
void clearScanThreads();
// Copies the progress of every worker that has run into its drive's record in the drive list.
// Main thread only: the drive list belongs to it.
void collectScanProgress();

// The largest block a scan reads at once.
constexpr quint32 MaxScanBlockBytes = 64u * 1024 * 1024;

// Starts the scan of drive `driveIndex` unless it is running. The block size is rounded down to
// whole sectors; a size below 512 bytes or above MaxScanBlockBytes, a first sector above the last
// one or beyond the drive's end starts nothing; a last sector beyond the drive's end is taken as
// its last sector. True when a scan was started.
bool startScan(int driveIndex, quint32 blockBytes, quint64 firstSector, quint64 lastSector);
