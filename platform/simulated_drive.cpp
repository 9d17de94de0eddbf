// A simulated drive handle: the registers, blocks, faults and sector data its description gives.
#include "platform/simulated_drive.h"

#include "platform/simulated_blocks.h"

#include <QThread>
#include <chrono>
#include <cstring>

namespace {

constexpr quint8 StatusReady = 0x50; // DRDY and DSC, no error
constexpr quint8 StatusReadyError = 0x51; // DRDY, DSC and ERR
constexpr quint8 ErrorAborted = 0x04; // ABRT
// Sector reads always use 512-byte sectors, whatever bytesPerSector the geometry gives.
constexpr quint64 SectorBytes = 512;

constexpr quint8 IdentifyDevice = 0xEC;
constexpr quint8 SmartCommand = 0xB0;
constexpr quint8 CheckPowerMode = 0xE5;
constexpr quint8 SmartReadData = 0xD0;
constexpr quint8 SmartReadThresholds = 0xD1;
constexpr quint8 SmartEnable = 0xD8;
constexpr quint8 SmartDisable = 0xD9;
constexpr quint8 SmartReturnStatus = 0xDA;

} // namespace

SimulatedDriveHandle::SimulatedDriveHandle(const SimulatedDrive &drive)
    : m_drive(drive)
{
}

bool SimulatedDriveHandle::queryGeometry(DriveGeometry &geometry)
{
    // Each query fails when its bit is set in failingQueries, leaving the output untouched.
    if (m_drive.failingQueries & GeometryQuery)
        return fail(QStringLiteral("the geometry query fails"));
    geometry = m_drive.geometry;
    return true;
}

bool SimulatedDriveHandle::queryLength(quint64 &bytes)
{
    if (m_drive.failingQueries & LengthQuery)
        return fail(QStringLiteral("the length query fails"));
    bytes = m_drive.sizeBytes;
    return true;
}

bool SimulatedDriveHandle::queryDeviceNumber(qint32 &number)
{
    if (m_drive.failingQueries & DeviceNumberQuery)
        return fail(QStringLiteral("the device-number query fails"));
    number = m_drive.deviceNumber;
    return true;
}

bool SimulatedDriveHandle::queryStorageDescriptor(StorageDescriptor &descriptor)
{
    if (m_drive.failingQueries & DescriptorQuery)
        return fail(QStringLiteral("the storage descriptor query fails"));
    descriptor = m_drive.descriptor;
    return true;
}

bool SimulatedDriveHandle::ataPassThrough16(AtaRegisters &registers, quint8 *data, int length)
{
    return runCommand(0, registers, data, length);
}

// driveNumber is not used; the three command paths differ only in the access method number handed
// on, the numbers the description's "methods" list holds.
bool SimulatedDriveHandle::driveCommand(AtaRegisters &registers, int driveNumber, quint8 *data, int length)
{
    return runCommand(1, registers, data, length);
}

bool SimulatedDriveHandle::ataPassThrough12(AtaRegisters &registers, quint8 *data, int length)
{
    return runCommand(2, registers, data, length);
}

bool SimulatedDriveHandle::runCommand(int method, AtaRegisters &registers, quint8 *data, int length)
{
    // Transport failures return false; a drive that refuses a command returns true further down,
    // with an error status in the registers.
    if (!m_drive.answers(method))
        return fail(QStringLiteral("access method %1 does not answer").arg(method));
    // A length of 0 means no data phase; otherwise the first length bytes of the answer are
    // copied, so a short IDENTIFY read gets the start of the block.
    if (length > AtaBlockSize)
        return fail(QStringLiteral("a transfer of %1 bytes is longer than one block").arg(length));

    // Output registers start as a copy of the input; command then carries the status and features
    // the error, as a drive returns them.
    AtaRegisters returned = registers;
    QByteArray answer;
    bool aborted = false;
    if (registers.command == IdentifyDevice) {
        answer = simulatedIdentifyBlock(m_drive);
    } else if (registers.command == SmartCommand) {
        // A drive aborts S.M.A.R.T. commands without the signature, and all but enabling when disabled.
        const bool hasSignature = registers.lbaMid == 0x4F && registers.lbaHigh == 0xC2;
        const bool allowed = m_drive.smart.enabled || registers.features == SmartEnable;
        aborted = !hasSignature || !allowed;
        if (!aborted) {
            switch (registers.features) {
            case SmartReadData:
                // A hanging drive blocks in hang() until cancel() or hangSeconds passes, then
                // fails without data.
                if (m_drive.hangs) {
                    hang();
                    return fail(QStringLiteral("S.M.A.R.T. READ DATA gave no answer"));
                }
                answer = simulatedSmartDataBlock(m_drive.smart);
                countSmartRead();
                break;
            case SmartReadThresholds:
                answer = simulatedSmartThresholdBlock(m_drive.smart);
                break;
            case SmartReturnStatus:
                // A healthy drive echoes the signature; 0xF4 and 0x2C replace it when failure is
                // predicted.
                returned.lbaMid = m_drive.predictsFailure ? 0xF4 : 0x4F;
                returned.lbaHigh = m_drive.predictsFailure ? 0x2C : 0xC2;
                break;
            case SmartEnable:
            // m_drive is const, so enable and disable succeed without changing smart.enabled; a
            // disabled drive stays disabled for later commands.
            case SmartDisable:
                break;
            default:
                aborted = true;
            }
        }
    } else if (registers.command == CheckPowerMode) {
        // The code read from "powerMode": 0xFF active, 0x80 idle, 0x00 standby.
        returned.sectorCount = m_drive.powerMode;
    } else {
        aborted = true;
    }

    if (aborted) {
        returned.command = StatusReadyError;
        returned.features = ErrorAborted;
        registers = returned;
        return true;
    }
    if (length > 0) {
        // Commands without a data answer, such as RETURN STATUS or CHECK POWER MODE, fail when the
        // caller asks for data.
        if (answer.isEmpty())
            return fail(QStringLiteral("the command transfers no data"));
        std::memcpy(data, answer.constData(), size_t(length));
    }
    returned.command = StatusReady;
    returned.features = 0;
    registers = returned;
    return true;
}

int SimulatedDriveHandle::predictFailure(quint8 *block)
{
    // Method 3 serves only this call. block must hold AtaBlockSize bytes. Neither the enabled flag
    // nor the signature is checked here; returns 1 when failure is predicted, 0 when not, -1 on
    // failure.
    if (!m_drive.answers(3)) {
        fail(QStringLiteral("access method 3 does not answer"));
        return -1;
    }
    if (m_drive.hangs) {
        hang();
        fail(QStringLiteral("the failure-prediction query gave no answer"));
        return -1;
    }
    const QByteArray answer = simulatedSmartDataBlock(m_drive.smart);
    std::memcpy(block, answer.constData(), AtaBlockSize);
    countSmartRead();
    return m_drive.predictsFailure ? 1 : 0;
}

void SimulatedDriveHandle::countSmartRead() const
{
    // Counts S.M.A.R.T. data reads from both READ DATA and predictFailure.
    if (m_drive.readCounterPath.isEmpty())
        return;
    // Readers of several drives may share one process: one lock keeps every count whole.
    static std::mutex counterMutex;
    // The mutex is static, so it orders handles within this process only, not other processes
    // writing the same file.
    std::lock_guard<std::mutex> lock(counterMutex);
    QFile counter(m_drive.readCounterPath);
    qint64 count = 0;
    // A missing, unreadable or non-numeric file counts from 0; a file holding "4" is rewritten as
    // "5" and a newline.
    if (counter.open(QIODevice::ReadOnly))
        count = counter.readAll().trimmed().toLongLong();
    counter.close();
    if (counter.open(QIODevice::WriteOnly | QIODevice::Truncate))
        counter.write(QByteArray::number(count + 1) + '\n');
}

void SimulatedDriveHandle::hang()
{
    std::unique_lock<std::mutex> lock(m_cancelMutex);
    // The predicate is read under the lock, so a cancel() before the wait is not missed.
    // m_cancelRequested is never cleared, so after one cancel every later hang on this handle
    // returns at once.
    m_cancelled.wait_for(lock, std::chrono::seconds(m_drive.hangSeconds), [this] { return m_cancelRequested; });
}

void SimulatedDriveHandle::cancel()
{
    {
        std::lock_guard<std::mutex> lock(m_cancelMutex);
        // Set under the lock so a waiter between its predicate check and its sleep cannot miss it;
        // the notify follows the unlock.
        m_cancelRequested = true;
    }
    m_cancelled.notify_all();
}

bool SimulatedDriveHandle::readSectors(quint64 firstSector, quint8 *buffer, int bytes)
{
    if (bytes <= 0 || bytes % int(SectorBytes) != 0)
        return fail(QStringLiteral("a read of %1 bytes is not a whole number of sectors").arg(bytes));
    // The delay comes before any check, so failing reads also take readDelayMs.
    if (m_drive.readDelayMs > 0)
        QThread::msleep(ulong(m_drive.readDelayMs));
    const quint64 sectors = quint64(bytes) / SectorBytes;
    const quint64 driveSectors = m_drive.sizeBytes / SectorBytes;
    // Testing firstSector first keeps driveSectors - firstSector from wrapping, and comparing
    // against that difference avoids overflowing firstSector + sectors. With 1000 sectors, reading
    // 4 from 998 fails since 4 > 2. A trailing part-sector of sizeBytes is never readable.
    if (firstSector >= driveSectors || sectors > driveSectors - firstSector)
        return fail(QStringLiteral("sectors %1 to %2 lie beyond the end of the drive")
                        .arg(firstSector)
                        .arg(firstSector + sectors - 1));
    const quint64 lastSector = firstSector + sectors - 1;
    if (touchesUnreadableSector(firstSector, lastSector))
        return fail(QStringLiteral("sectors %1 to %2 include an unreadable sector").arg(firstSector).arg(lastSector));
    // Zeros first, so bytes the image does not cover read as zero.
    std::memset(buffer, 0, size_t(bytes));
    readImage(firstSector * SectorBytes, buffer, bytes);
    return true;
}

bool SimulatedDriveHandle::touchesUnreadableSector(quint64 first, quint64 last) const
{
    for (const SimulatedSectorRange &range : m_drive.unreadableSectors) {
        // Inclusive overlap: range [10, 20] and a read of 20 to 27 touch, since 20 <= 20 and 27 >=
        // 10.
        if (first <= range.last && last >= range.first)
            return true;
    }
    return false;
}

// The image holds the drive's first bytes; past its end, or without one, the drive reads zeros.
void SimulatedDriveHandle::readImage(quint64 offset, quint8 *buffer, int bytes)
{
    if (m_drive.imagePath.isEmpty())
        return;
    // The image is opened on first use and kept open; if opening fails, each later read tries
    // again and meanwhile returns zeros.
    if (!m_image.isOpen()) {
        m_image.setFileName(m_drive.imagePath);
        if (!m_image.open(QIODevice::ReadOnly))
            return;
    }
    const qint64 imageBytes = m_image.size();
    if (qint64(offset) >= imageBytes || !m_image.seek(qint64(offset)))
        return;
    // Reads at most to the image's end; anything a short read leaves stays zero.
    m_image.read(reinterpret_cast<char *>(buffer), std::min<qint64>(bytes, imageBytes - qint64(offset)));
}
