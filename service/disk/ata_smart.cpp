#include "service/disk/ata_smart.h"

#include "service/config/configuration.h"
#include "service/disk/ata_commands.h"
#include "service/disk/drive_record.h"
#include "service/disk/identify_data.h"
#include "service/disk/smart_decode.h"
#include "service/disk/smart_thread.h"
#include "service/disk/volume_scan.h"
#include "service/scan/scan_tread.h"

#include <array>

namespace {

constexpr int DetectionProbeCount = 99;
constexpr int FixedDriveProbeCount = 26;

// Sends IDENTIFY through methods 0 to 3 in turn; the method that answered, or -1.
int identifyDrive(DriveHandle &handle, int probeNumber, quint8 *block)
{
    AtaRegisters registers = identifyDeviceRegisters();
    if (sendAtaPassThrough(handle, registers, block, AtaBlockSize) == 0)
        return AtaPassThroughMethod;
    registers = identifyDeviceRegisters();
    if (sendSmartCommand(handle, probeNumber, registers, block, AtaBlockSize) == 0)
        return SmartCommandMethod;
    registers = identifyDeviceRegisters();
    if (sendIdePassThrough(handle, registers, block, AtaBlockSize) == 0)
        return IdePassThroughMethod;
    if (identifyFromStorageQuery(handle, block) == 0)
        return StorageQueryMethod;
    return NoAccessMethod;
}

// Every field returns to its initial value except identity, geometry and S.M.A.R.T. state.
void resetScanAndSchedule(DriveRecord &drive)
{
    drive.scanFailed = 0;
    drive.scanPercent = 0;
    drive.scanFirstSector = 0;
    drive.scanCurrentSector = drive.lastSector();
    drive.scanTime = DriveRecord().scanTime;
    drive.badRanges.clear();
    drive.schedPeriod = 0;
    drive.schedWeekday = 0;
    drive.schedFirstSector = 0;
    drive.schedLastSector = drive.lastSector();
    const QDateTime now = QDateTime::currentDateTime();
    drive.schedDate = now.date();
    drive.schedTime = QTime(now.time().hour(), now.time().minute(), now.time().second());
}

} // namespace

ATA_Smart::ATA_Smart(MachineBackends machine, QObject *parent)
    : QObject(parent)
    , m_machine(std::move(machine))
{
}

ATA_Smart::~ATA_Smart()
{
    // Readers own their drive handles; each is asked to give up and waited for.
    for (SMART_thread *reader : findChildren<SMART_thread *>())
        delete reader;
}

void ATA_Smart::detectDrives()
{
    // Scan thread i belongs to drive index i: the threads of the old list go with it.
    clearScanThreads();
    QVector<DriveRecord> &drives = driveList();
    drives.clear();
    if (!m_machine.drives)
        return;
    const DriveBackend &backend = *m_machine.drives;
    for (int probe = 0; probe < DetectionProbeCount; ++probe) {
        const QString path = backend.drivePath(probe);
        if (path.isEmpty())
            continue;
        std::unique_ptr<DriveHandle> handle = backend.openDrive(path);
        if (!handle)
            continue;
        DriveRecord drive;
        drive.path = path;
        DriveGeometry geometry;
        if (!handle->queryGeometry(geometry))
            continue;
        drive.cylinders = geometry.cylinders;
        drive.tracksPerCylinder = geometry.tracksPerCylinder;
        drive.sectorsPerTrack = geometry.sectorsPerTrack;
        drive.bytesPerSector = geometry.bytesPerSector;
        drive.sizeBytes = static_cast<quint64>(geometry.cylinders) * geometry.tracksPerCylinder
            * geometry.sectorsPerTrack * geometry.bytesPerSector;
        quint64 length = 0;
        if (!handle->queryLength(length))
            continue;
        drive.sizeBytes = length;
        qint32 deviceNumber = -1;
        if (!handle->queryDeviceNumber(deviceNumber))
            continue;
        drive.deviceNumber = deviceNumber;
        drive.mediaType = geometry.mediaType;
        if (drive.mediaType != FixedMedia)
            continue;
        StorageDescriptor descriptor;
        if (handle->queryStorageDescriptor(descriptor))
            applyStorageDescriptor(drive, descriptor);
        std::array<quint8, AtaBlockSize> identify {};
        drive.accessMethod = identifyDrive(*handle, probe, identify.data());
        if (drive.accessMethod != NoAccessMethod)
            applyIdentifyBlock(drive, identify.data());
        handle.reset();
        drives.append(drive);
        scanThreadList().append(new scan_tread(m_machine.drives, drive.path, scanThreadList().size()));
    }
    if (drives.isEmpty())
        return;
    if (m_machine.volumes)
        scanVolumes(*m_machine.volumes, drives);
    for (DriveRecord &drive : drives)
        resetScanAndSchedule(drive);
    loadDriveConfiguration();
}

int ATA_Smart::countFixedDrives() const
{
    if (!m_machine.drives)
        return 0;
    int count = 0;
    for (int probe = 0; probe < FixedDriveProbeCount; ++probe) {
        const QString path = m_machine.drives->drivePath(probe);
        if (path.isEmpty())
            continue;
        std::unique_ptr<DriveHandle> handle = m_machine.drives->openDrive(path);
        DriveGeometry geometry;
        if (handle && handle->queryGeometry(geometry) && geometry.mediaType == FixedMedia)
            ++count;
    }
    return count;
}

void ATA_Smart::startSmartReaders()
{
    // Readers of an earlier pass are no longer listened to; each deletes itself once it ends.
    for (SMART_thread *reader : qAsConst(readerThreads)) {
        disconnect(reader, nullptr, this, nullptr);
        connect(reader, &QThread::finished, reader, &QObject::deleteLater);
        if (reader->isFinished()) // ended before the connection: no finished signal will come
            reader->deleteLater();
    }
    qDeleteAll(watchdogs);
    readerThreads.clear();
    watchdogs.clear();
    countedOut.clear();
    runningReaders = 0;
    const QVector<DriveRecord> &drives = driveList();
    if (drives.isEmpty()) {
        emit finishedScanSMART();
        return;
    }
    for (int i = 0; i < drives.size(); ++i) {
        const DriveRecord &drive = drives.at(i);
        auto *reader = new SMART_thread(m_machine.drives, drive.path, i, drive.accessMethod, drive.deviceNumber, this);
        auto *watchdog = new SMART_timer(i, this);
        readerThreads.append(reader);
        watchdogs.append(watchdog);
        countedOut.append(false);
        connect(watchdog, &SMART_timer::needTerminated, this, &ATA_Smart::terminate_S_thread);
        connect(reader, &SMART_thread::finishReadSMART, this, &ATA_Smart::finishedReadSMART, Qt::QueuedConnection);
        reader->start(QThread::InheritPriority);
        watchdog->start(m_readerTimeoutMs);
        ++runningReaders;
    }
}

void ATA_Smart::finishedReadSMART(int driveIndex)
{
    if (driveIndex < 0 || driveIndex >= readerThreads.size() || sender() != readerThreads.at(driveIndex))
        return; // a reader of an earlier pass
    if (countedOut.at(driveIndex))
        return; // given up on by its watchdog: its late result is dropped
    if (!watchdogs.isEmpty())
        watchdogs.at(driveIndex)->stop();
    SMART_thread *reader = readerThreads.at(driveIndex);
    QVector<DriveRecord> &drives = driveList();
    if (reader->readSucceeded() && driveIndex < drives.size())
        decodeFullRead(drives[driveIndex], reader->dataBlock(), reader->thresholdBlock());
    countedOut[driveIndex] = true;
    if (--runningReaders == 0)
        emit finishedScanSMART();
}

void ATA_Smart::terminate_S_thread(int driveIndex)
{
    if (driveIndex < 0 || driveIndex >= readerThreads.size() || countedOut.at(driveIndex))
        return;
    // A reader whose result is already on its way is counted out when the result arrives.
    if (readerThreads.at(driveIndex)->hasReported())
        return;
    // Threads are never killed: the reader is released and its result will be ignored.
    readerThreads.at(driveIndex)->closeHeader();
    countedOut[driveIndex] = true;
    S_thread_terminated();
}

void ATA_Smart::S_thread_terminated()
{
    if (--runningReaders == 0)
        emit finishedScanSMART();
}

void ATA_Smart::stopTimer(int)
{
    // Readers' own stop requests are not used: finishedReadSMART stops the watchdog.
}

void ATA_Smart::refreshSmartValues(bool force)
{
    if (!m_machine.drives)
        return;
    std::array<quint8, AtaBlockSize> data {};
    for (DriveRecord &drive : driveList()) {
        if (drive.smartState < 1 || (!drive.monitored && !force))
            continue;
        std::unique_ptr<DriveHandle> handle = m_machine.drives->openDrive(drive.path);
        if (!handle)
            continue;
        const bool read = readSmartBlocks(*handle, drive.accessMethod, drive.deviceNumber, data.data(), nullptr);
        handle.reset();
        if (read)
            refreshAttributeValues(drive, data.data());
    }
}

void ATA_Smart::refreshVolumes()
{
    QVector<DriveRecord> &drives = driveList();
    for (DriveRecord &drive : drives)
        drive.volumes.clear();
    if (m_machine.volumes)
        scanVolumes(*m_machine.volumes, drives);
}

void ATA_Smart::measurePowerOnUnits()
{
    refreshSmartValues(true);
    for (DriveRecord &drive : driveList())
        finishPowerOnUnit(drive);
}
