/*
 * Runs surface scans on one QThread worker per drive, kept in scanThreadList at the drive's index.
 * startScan checks the request, clamps it to the drive, stores the range with setRange and starts
 * the thread. run opens the drive through the backend, reads the range block by block and, under
 * m_progressMutex, records the percentage, the current sector and each unreadable block. The main
 * thread copies that progress into the drive list with collectScanProgress; clearScanThreads stops
 * every worker, collects its progress, deletes the threads and saves the configuration when any of
 * them ran.
 */
#include "service/scan/scan_tread.h"

#include "common/trace_hook.h"
#include "platform/io_priority.h"
#include "service/config/configuration.h"

#include <algorithm>
#include <cstdlib>

namespace {

// All sector arithmetic in this file (block sizes, read lengths, sectors per block) assumes
// 512-byte sectors.
constexpr quint64 SectorBytes = 512;
// 102400 sectors × 512 bytes = 52,428,800 bytes.
constexpr quint64 SectorsPerPauseUnit = 102400; // 50 MB: the worker sleeps 1 ms in each new one

// A scan buffer aligned so that every drive reads into it directly.
struct AlignedBuffer {
    explicit AlignedBuffer(quint32 bytes)
    {
        // std::aligned_alloc needs a size that is a whole multiple of the alignment, so the
        // request is rounded up; a failed allocation leaves data null, and run then reads nothing.
        const size_t rounded = (size_t(bytes) + ScanBufferAlignment - 1) / ScanBufferAlignment * ScanBufferAlignment;
        data = static_cast<quint8 *>(std::aligned_alloc(ScanBufferAlignment, rounded));
    }
    // std::free on a null pointer does nothing, so a failed allocation is also freed correctly.
    ~AlignedBuffer() { std::free(data); }
    AlignedBuffer(const AlignedBuffer &) = delete;
    AlignedBuffer &operator=(const AlignedBuffer &) = delete;
    quint8 *data = nullptr;
};

QString openFailureText(int errorCode, const QString &path)
{
    if (errorCode == OpenErrorNotFound)
        return QStringLiteral("ERROR_FILE_NOT_FOUND Scan Disk %1.").arg(path);
    if (errorCode == OpenErrorAccessDenied)
        return QStringLiteral("ERROR_ACCESS_DENIED Scan Disk %1.").arg(path);
    // arg fills the lowest-numbered placeholder first, so the path goes to %1 and the code to %2.
    return QStringLiteral("ERROR=%2 Scan Disk %1.").arg(path).arg(errorCode);
}

} // namespace

scan_tread::scan_tread(
    std::shared_ptr<const DriveBackend> drives, const QString &devicePath, int driveIndex, QObject *parent)
    : QThread(parent)
    , driveIndex(driveIndex)
    , devicePath(devicePath)
    , m_drives(std::move(drives))
{
}

scan_tread::~scan_tread()
{
    // The destructor does not stop the scan: it waits for the thread to end, then takes m_runMutex
    // so that it cannot return before run has released it.
    wait();
    std::lock_guard<std::mutex> ended(m_runMutex);
}

void scan_tread::setRange(quint32 blockBytes, quint64 firstSector, quint64 lastSector)
{
    // Blocks while a run holds m_runMutex, so a new range never changes the fields a run is
    // reading.
    std::lock_guard<std::mutex> lock(m_runMutex);
    this->blockBytes = blockBytes;
    this->firstSector = firstSector;
    this->lastSector = lastSector;
}

quint32 scan_tread::rangeBlockBytes() const
{
    std::lock_guard<std::mutex> lock(m_runMutex);
    return blockBytes;
}

quint64 scan_tread::rangeFirstSector() const
{
    std::lock_guard<std::mutex> lock(m_runMutex);
    return firstSector;
}

quint64 scan_tread::rangeLastSector() const
{
    std::lock_guard<std::mutex> lock(m_runMutex);
    return lastSector;
}

// Polls isRunning every 20 ms until the thread ends; the scan notices the request only after the
// block it is reading.
void scan_tread::stopAndWait()
{
    requestStop();
    while (isRunning())
        QThread::msleep(20);
}

bool scan_tread::hasProgress() const
{
    std::lock_guard<std::mutex> lock(m_progressMutex);
    return m_hasProgress;
}

ScanProgress scan_tread::progress() const
{
    std::lock_guard<std::mutex> lock(m_progressMutex);
    ScanProgress copy = m_progress;
    // A deep copy: the worker's list is never shared, so its appends never detach it while the
    // main thread holds a copy.
    copy.badRanges = QVector<SectorRange>(m_progress.badRanges.cbegin(), m_progress.badRanges.cend());
    return copy;
}

template <typename Change> void scan_tread::update(Change change)
{
    // Every change to m_progress outside the reset at the start of run goes through this lock,
    // which progress() also takes.
    std::lock_guard<std::mutex> lock(m_progressMutex);
    change(m_progress);
}

void scan_tread::recordFailure()
{
    // Only the failure flag and the time change; the percentage and sectors keep the values
    // reached so far.
    update([](ScanProgress &p) {
        p.scanFailed = 1;
        p.scanTime = QDateTime::currentDateTime();
    });
}

void scan_tread::run()
{
    // Held until run returns; see m_runMutex.
    std::lock_guard<std::mutex> running(m_runMutex);
    // Cleared so that a stop request left over from an earlier run does not end this one after its
    // first block.
    stopRequested = false;
    {
        std::lock_guard<std::mutex> lock(m_progressMutex);
        // Set before the drive is opened, so a failed open still replaces the saved scan line with
        // scanFailed 1.
        m_hasProgress = true;
        m_progress.scanFailed = 0;
        m_progress.scanPercent = 0;
        m_progress.scanFirstSector = firstSector;
        m_progress.scanCurrentSector = firstSector;
        m_progress.badRanges.clear();
    }
    trace(QStringLiteral("Try to start Scan Disk %1.").arg(devicePath));

    // The scan yields the disk to every other reader and writer of the computer.
    QString why;
    if (!useIdleIoPriority(why))
        trace(QStringLiteral("Scan Disk %1 keeps the normal I/O priority: %2").arg(devicePath, why));

    // Preset so that a missing backend is reported as ERROR_FILE_NOT_FOUND.
    int errorCode = OpenErrorNotFound;
    std::unique_ptr<SectorReader> reader = m_drives ? m_drives->openForScan(devicePath, errorCode) : nullptr;
    if (!reader) {
        trace(openFailureText(errorCode, devicePath));
        recordFailure();
        return;
    }
    update([](ScanProgress &p) { p.scanTime = QDateTime::currentDateTime(); });
    AlignedBuffer buffer(blockBytes);
    const quint64 sectorsPerBlock = blockBytes / SectorBytes;
    // A range the start refused never gets here; a run reads nothing for one all the same.
    const bool readable = buffer.data && sectorsPerBlock > 0 && firstSector <= lastSector;

    quint64 s = firstSector;
    // e is the last sector of the first block: with firstSector 0, 512 sectors per block (262144
    // bytes) and lastSector 1000, e = 511; a range shorter than one block gives e = lastSector.
    quint64 e = !readable ? firstSector : (s + sectorsPerBlock <= lastSector ? s + sectorsPerBlock - 1 : lastSector);
    quint64 unit = s / SectorsPerPauseUnit;
    // Percent per sector of the range: sectors 0 to 1000 give step 0.1, so e = 511 reports 51.
    const double step = lastSector > firstSector ? 100.0 / double(lastSector - firstSector) : 0.0;
    trace(QStringLiteral("Start Scan Disk %1. First sector %2").arg(devicePath).arg(firstSector));

    bool gone = false;
    while (readable && lastSector >= e) {
        // Bytes to read: one sector is 512 bytes; otherwise the block's length, at most
        // blockBytes. For s = 512 and e = 1000 that is 489 × 512 = 250368 bytes.
        const int n = e == s
            ? int(SectorBytes)
            : ((e - s + 1) * SectorBytes <= blockBytes ? int((e - s + 1) * SectorBytes) : int(blockBytes));
        if (!reader->readSectors(s, buffer.data, n)) {
            if (!reader->stillPresent()) {
                // Every later block would fail too: the scan ends at the last block it read.
                trace(QStringLiteral("Drive %1 is gone. Scan Disk stopped at sector %2").arg(devicePath).arg(s));
                gone = true;
                break;
            }
            // The whole block s to e is recorded as bad, not the single sector that failed, and
            // the scan goes on with the next block.
            update([s, e](ScanProgress &p) { p.badRanges.append(SectorRange(s, e)); });
        }
        // One sector has no length to divide by: its scan is complete.
        const int percent = lastSector == firstSector ? 100 : int(double(e - firstSector) * step);
        update([e, percent](ScanProgress &p) {
            p.scanCurrentSector = e;
            p.scanPercent = percent;
        });
        // Sleeps 1 ms each time a block ends in a new 50 MB unit, so the disk gets short breaks
        // during a long scan.
        if (e / SectorsPerPauseUnit != unit) {
            unit = e / SectorsPerPauseUnit;
            QThread::msleep(1);
        }
        // A stop takes effect only after a whole block has been read and recorded.
        if (stopRequested || e == lastSector)
            break;
        s = e + 1;
        // The next block begins after e and ends no later than lastSector: with e = 511, the next
        // block is 512 to min(1023, 1000) = 1000.
        e = qMin(e + sectorsPerBlock, lastSector);
    }
    // The drive is closed before the final time is recorded.
    reader.reset();
    if (gone)
        recordFailure();
    else
        update([](ScanProgress &p) { p.scanTime = QDateTime::currentDateTime(); });
    // e is the last sector reached; when nothing was readable it is still firstSector.
    trace(QStringLiteral("Stop Scan Disk %1. Last sector %2").arg(devicePath).arg(e));
}

QList<scan_tread *> &scanThreadList()
{
    // Holds raw pointers; clearScanThreads is the place where they are deleted.
    static QList<scan_tread *> threads;
    return threads;
}

void collectScanProgress()
{
    QVector<DriveRecord> &drives = driveList();
    const QList<scan_tread *> &threads = scanThreadList();
    // Bounded by both lists, so a thread without a drive record is ignored.
    for (int i = 0; i < threads.size() && i < drives.size(); ++i) {
        if (!threads.at(i)->hasProgress())
            continue; // the saved scan line still describes the drive
        const ScanProgress p = threads.at(i)->progress();
        DriveRecord &drive = drives[i];
        drive.scanTime = p.scanTime;
        drive.scanFailed = p.scanFailed;
        drive.scanPercent = p.scanPercent;
        drive.scanFirstSector = p.scanFirstSector;
        drive.scanCurrentSector = p.scanCurrentSector;
        drive.badRanges = p.badRanges;
    }
}

void clearScanThreads()
{
    QList<scan_tread *> &threads = scanThreadList();
    for (scan_tread *thread : threads) {
        if (thread->isRunning())
            thread->stopAndWait();
    }
    // The scan lines keep where the stopped scans ended: at shutdown for the configuration written
    // next, at re-detection for the saved lines the new drive list is read from.
    collectScanProgress();
    // Checked before the threads are deleted, while hasProgress can still be asked.
    const bool scanned
        = std::any_of(threads.cbegin(), threads.cend(), [](const scan_tread *t) { return t->hasProgress(); });
    qDeleteAll(threads);
    threads.clear();
    // The configuration is saved only when some worker ran, because only then have the scan lines
    // changed.
    if (scanned)
        writeConfiguration();
}

bool startScan(int driveIndex, quint32 blockBytes, quint64 firstSector, quint64 lastSector)
{
    QList<scan_tread *> &threads = scanThreadList();
    // An invalid index or a busy worker returns false without a trace line.
    if (driveIndex < 0 || driveIndex >= threads.size() || threads.at(driveIndex)->isRunning())
        return false;
    scan_tread *thread = threads.at(driveIndex);
    auto refuse = [thread](const QString &why) {
        trace(QStringLiteral("Scan Disk %1 not started: %2").arg(thread->devicePath, why));
        return false;
    };
    // Checked before rounding, so 1000 passes here and becomes 512 at setRange.
    if (blockBytes < SectorBytes || blockBytes > MaxScanBlockBytes)
        return refuse(
            QStringLiteral("block size %1 is not between 512 and %2 bytes").arg(blockBytes).arg(MaxScanBlockBytes));
    const QVector<DriveRecord> &drives = driveList();
    // With no drive record the range is not clamped to a drive size.
    if (driveIndex < drives.size()) {
        const DriveRecord &drive = drives.at(driveIndex);
        if (drive.sizeBytes < SectorBytes)
            return refuse(QStringLiteral("the drive has no sectors"));
        // A last sector beyond the drive's end is cut back to the drive's last sector.
        lastSector = qMin(lastSector, drive.lastSector());
    }
    // Compared after clamping, so a first sector beyond the drive's end is refused here.
    if (firstSector > lastSector)
        return refuse(
            QStringLiteral("first sector %1 lies beyond the last sector %2").arg(firstSector).arg(lastSector));
    // Rounded down to whole sectors: 262144 stays as it is, while 1000 becomes 512.
    thread->setRange(blockBytes / SectorBytes * SectorBytes, firstSector, lastSector);
    thread->start(QThread::InheritPriority);
    return true;
}
