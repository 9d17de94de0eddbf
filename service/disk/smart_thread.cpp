/*
 * Runs one drive's S.M.A.R.T. read off the main thread and hands the outcome over through copies
 * kept under m_lock. run() opens the drive through the backend and registers the handle so
 * closeHeader can cancel it. It then reads both blocks, emits needStopTimer, stores the results
 * and emits finishReadSMART, after which the main thread calls takeBlocks and failurePrediction.
 * SMART_timer is the single-shot watchdog whose timeout emits needTerminated with the drive index.
 */
#include "service/disk/smart_thread.h"

#include "service/disk/ata_commands.h"

#include <cstring>

SMART_thread::SMART_thread(std::shared_ptr<const DriveBackend> drives, const QString &path, int driveIndex,
    int accessMethod, int deviceNumber, QObject *parent)
    : QThread(parent)
    , m_drives(std::move(drives))
    , m_path(path)
    , m_driveIndex(driveIndex)
    , m_accessMethod(accessMethod)
    , m_deviceNumber(deviceNumber)
{
}

SMART_thread::~SMART_thread()
{
    // Cancelling first asks a command blocked on the drive to give up, so wait() does not last as
    // long as the drive does.
    closeHeader();
    wait();
    // QThread::wait() orders the end of run() through Qt's own mutex, which thread checkers do
    // not see; the acquire pairs with run()'s last store so the deletion is ordered after it.
    (void)m_ended.load(std::memory_order_acquire);
}

bool SMART_thread::readSucceeded() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_readSucceeded;
}

bool SMART_thread::hasReported() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_reported;
}

bool SMART_thread::takeBlocks(quint8 *data, quint8 *thresholds) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    if (!m_reported || !m_readSucceeded)
        return false;
    std::memcpy(data, m_data.data(), m_data.size());
    std::memcpy(thresholds, m_thresholds.data(), m_thresholds.size());
    return true;
}

int SMART_thread::failurePrediction() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_failurePrediction;
}

void SMART_thread::closeHeader()
{
    std::lock_guard<std::mutex> locker(m_lock);
    m_cancelRequested = true;
    if (m_handle)
        m_handle->cancel();
}

void SMART_thread::run()
{
    // With no backend, or an open that fails, the read counts as failed, but both signals are
    // still emitted, so a report always arrives.
    std::unique_ptr<DriveHandle> handle = m_drives ? m_drives->openDrive(m_path) : nullptr;
    DriveHandle *drive = handle.get();
    if (drive) {
        std::lock_guard<std::mutex> locker(m_lock);
        // The flag is read under the lock closeHeader takes, so a cancel made before, during or
        // after the open is never lost.
        if (m_cancelRequested)
            drive->cancel(); // the watchdog fired while the drive was being opened
        m_handle = std::move(handle);
    }
    std::array<quint8, AtaBlockSize> data {};
    std::array<quint8, AtaBlockSize> thresholds {};
    int prediction = -1;
    const bool succeeded
        = drive && readSmartBlocks(*drive, m_accessMethod, m_deviceNumber, data.data(), thresholds.data(), &prediction);
    emit needStopTimer(m_driveIndex);
    {
        std::lock_guard<std::mutex> locker(m_lock);
        // The handle is dropped before the results are published, so a closeHeader made after that
        // finds nothing to cancel.
        m_handle.reset();
        m_readSucceeded = succeeded;
        m_data = data;
        m_thresholds = thresholds;
        m_failurePrediction = prediction;
        m_reported = true;
    }
    emit finishReadSMART(m_driveIndex);
    // Set last, after the signal, so hasEnded turns true only when run() touches no member any
    // more.
    m_ended.store(true, std::memory_order_release);
}

SMART_timer::SMART_timer(int driveIndex, QObject *parent)
    : QTimer(parent)
    , m_driveIndex(driveIndex)
{
    setSingleShot(true);
    connect(this, &QTimer::timeout, this, &SMART_timer::itsTime);
}

void SMART_timer::itsTime()
{
    stop();
    emit needTerminated(m_driveIndex);
}
