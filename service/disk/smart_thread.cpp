#include "service/disk/smart_thread.h"

#include "service/disk/ata_commands.h"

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
    closeHeader();
    wait();
}

void SMART_thread::closeHeader()
{
    QMutexLocker locker(&m_handleLock);
    if (m_handle)
        m_handle->cancel();
}

void SMART_thread::run()
{
    std::unique_ptr<DriveHandle> handle = m_drives ? m_drives->openDrive(m_path) : nullptr;
    if (!handle) {
        emit needStopTimer(m_driveIndex);
        m_reported = true;
        emit finishReadSMART(m_driveIndex);
        return;
    }
    DriveHandle *drive = handle.get();
    {
        QMutexLocker locker(&m_handleLock);
        m_handle = std::move(handle);
    }
    const bool succeeded = readSmartBlocks(*drive, m_accessMethod, m_deviceNumber, m_data.data(), m_thresholds.data());
    emit needStopTimer(m_driveIndex);
    {
        QMutexLocker locker(&m_handleLock);
        m_handle.reset();
    }
    m_readSucceeded = succeeded;
    m_reported = true;
    emit finishReadSMART(m_driveIndex);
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
