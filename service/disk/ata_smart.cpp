#include "service/disk/ata_smart.h"

#include "service/config/configuration.h"
#include "service/config/service_switches.h"
#include "service/disk/ata_commands.h"
#include "service/disk/drive_record.h"
#include "service/disk/identify_data.h"
#include "service/disk/smart_decode.h"
#include "service/disk/smart_thread.h"
#include "service/disk/volume_scan.h"
#include "service/scan/scan_tread.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int DetectionProbeCount = 99;
constexpr int FixedDriveProbeCount = 26;
constexpr int EarlierReaderGraceMs = 100;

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

// Readers of destroyed drive-access objects that were still running; kept reachable, never
// destroyed while they run.
std::vector<SMART_thread *> &abandonedReaders()
{
    // Never destroyed: a reader may still run while the process ends.
    static auto *readers = new std::vector<SMART_thread *>;
    return *readers;
}

// Deletes the abandoned readers that have ended since; the others stay.
void releaseAbandonedReaders()
{
    std::vector<SMART_thread *> &readers = abandonedReaders();
    for (auto it = readers.begin(); it != readers.end();) {
        if ((*it)->hasEnded()) {
            delete *it; // its thread has returned from run(): the wait inside is short
            it = readers.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

ATA_Smart::ATA_Smart(MachineBackends machine, QObject *parent)
    : QObject(parent)
    , m_machine(std::move(machine))
{
}

ATA_Smart::~ATA_Smart()
{
    // Every reader is asked to give up, then waited for within one bound: a drive that ignores
    // the request keeps its reader in the kernel until the command's own time-out, and stopping
    // the service must not wait for that.
    releaseAbandonedReaders();
    QList<SMART_thread *> readers = earlierReaders;
    for (SMART_thread *reader : qAsConst(readerThreads))
        if (reader)
            readers.append(reader);
    for (SMART_thread *reader : qAsConst(readers))
        reader->closeHeader();
    QDeadlineTimer deadline(m_readerStopBoundMs);
    for (SMART_thread *reader : qAsConst(readers)) {
        if (reader->wait(deadline)) {
            delete reader;
            continue;
        }
        // A running thread can never be destroyed: it is left to end on its own, heard by no one.
        disconnect(reader, nullptr, nullptr, nullptr);
        reader->setParent(nullptr);
        abandonedReaders().push_back(reader);
    }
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
    // Readers of an earlier pass are no longer listened to; they are deleted once they end.
    for (SMART_thread *reader : qAsConst(readerThreads)) {
        if (!reader)
            continue;
        disconnect(reader, &SMART_thread::finishReadSMART, this, nullptr);
        earlierReaders.append(reader);
    }
    releaseEndedReaders();
    qDeleteAll(watchdogs);
    readerThreads.clear();
    watchdogs.clear();
    countedOut.clear();
    runningReaders = 0;
    const QVector<DriveRecord> &drives = driveList();
    const QDeadlineTimer grace(EarlierReaderGraceMs);
    for (int i = 0; i < drives.size(); ++i) {
        const DriveRecord &drive = drives.at(i);
        auto *watchdog = new SMART_timer(i, this);
        watchdogs.append(watchdog);
        // A reader that was just released usually ends within moments: it gets a short grace.
        const bool earlierReaderRuns
            = std::any_of(earlierReaders.cbegin(), earlierReaders.cend(), [&drive, &grace](SMART_thread *reader) {
                  return reader->drivePath() == drive.path && !reader->wait(grace) && !reader->hasEnded();
              });
        if (earlierReaderRuns) {
            // Its drive still holds the earlier command: a second one would only queue behind it.
            readerThreads.append(nullptr);
            countedOut.append(true);
            continue;
        }
        auto *reader = new SMART_thread(m_machine.drives, drive.path, i, drive.accessMethod, drive.deviceNumber, this);
        readerThreads.append(reader);
        countedOut.append(false);
        connect(watchdog, &SMART_timer::needTerminated, this, &ATA_Smart::terminate_S_thread);
        connect(reader, &SMART_thread::finishReadSMART, this, &ATA_Smart::finishedReadSMART, Qt::QueuedConnection);
        connect(reader, &QThread::finished, this, &ATA_Smart::releaseEndedReaders, Qt::QueuedConnection);
        reader->start(QThread::InheritPriority);
        watchdog->start(m_readerTimeoutMs);
        ++runningReaders;
    }
    if (runningReaders == 0)
        emit finishedScanSMART();
}

void ATA_Smart::releaseEndedReaders()
{
    for (auto it = earlierReaders.begin(); it != earlierReaders.end();) {
        SMART_thread *reader = *it;
        if (reader->hasEnded()) {
            delete reader; // returns at once: run() has nothing left to do
            it = earlierReaders.erase(it);
        } else {
            ++it;
        }
    }
}

int ATA_Smart::unfinishedReaderCount() const
{
    int count = 0;
    for (const SMART_thread *reader : readerThreads)
        count += reader && !reader->hasEnded() ? 1 : 0;
    for (const SMART_thread *reader : earlierReaders)
        count += reader->hasEnded() ? 0 : 1;
    return count;
}

int ATA_Smart::abandonedReaderCount()
{
    releaseAbandonedReaders();
    return static_cast<int>(abandonedReaders().size());
}

void ATA_Smart::finishedReadSMART(int driveIndex)
{
    if (driveIndex < 0 || driveIndex >= readerThreads.size() || sender() != readerThreads.at(driveIndex))
        return; // a reader of an earlier pass
    // A late signal of a deleted earlier reader whose address the current one now has.
    if (!readerThreads.at(driveIndex)->hasReported())
        return;
    if (countedOut.at(driveIndex))
        return; // given up on by its watchdog: its late result is dropped
    if (!watchdogs.isEmpty())
        watchdogs.at(driveIndex)->stop();
    SMART_thread *reader = readerThreads.at(driveIndex);
    QVector<DriveRecord> &drives = driveList();
    std::array<quint8, AtaBlockSize> data {};
    std::array<quint8, AtaBlockSize> thresholds {};
    if (driveIndex < drives.size() && reader->takeBlocks(data.data(), thresholds.data())) {
        DriveRecord &drive = drives[driveIndex];
        decodeFullRead(drive, data.data(), thresholds.data());
        drive.failurePrediction = reader->failurePrediction();
        drive.asleep = false;
        drive.lastReadTime = QDateTime::currentDateTimeUtc();
    }
    countedOut[driveIndex] = true;
    if (--runningReaders == 0)
        emit finishedScanSMART();
}

void ATA_Smart::terminate_S_thread(int driveIndex)
{
    if (driveIndex < 0 || driveIndex >= readerThreads.size() || countedOut.at(driveIndex))
        return;
    SMART_thread *reader = readerThreads.at(driveIndex);
    // A reader whose result is already on its way is counted out when the result arrives.
    if (!reader || reader->hasReported())
        return;
    // Threads are never killed: the reader is released and its result will be ignored.
    reader->closeHeader();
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
        // A sleeping drive is left asleep: spinning it up for a refresh wears it and defeats its power saving.
        drive.asleep = !force && serviceSwitches().skipStandby
            && driveInStandby(*handle, drive.accessMethod, drive.deviceNumber);
        if (drive.asleep)
            continue;
        int prediction = -1;
        const bool read
            = readSmartBlocks(*handle, drive.accessMethod, drive.deviceNumber, data.data(), nullptr, &prediction);
        handle.reset();
        if (read) {
            refreshAttributeValues(drive, data.data());
            drive.failurePrediction = prediction;
            drive.lastReadTime = QDateTime::currentDateTimeUtc();
        }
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
