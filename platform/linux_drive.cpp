// Linux drive handles: geometry and size from block-device ioctls, identity from sysfs, ATA
// commands through SG_IO and HDIO_DRIVE_CMD, NVMe and SCSI health, direct sector reads.
#include "platform/linux_drive.h"

#include "platform/ata_information_page.h"
#include "platform/ata_pass_through.h"
#include "platform/linux_block_devices.h"
#include "platform/nvme_health.h"
#include "platform/scsi_pages.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Timeout in milliseconds for every SG_IO request and NVMe admin command, so 10 seconds each.
constexpr unsigned CommandTimeoutMs = 10000;
// Bytes of sense data the kernel may write back; sendSgIo also clamps the reported sense length to
// this.
constexpr int SenseBufferSize = 32;
// Fallback heads and sectors per track for queryGeometry when HDIO_GETGEO fails or reports zero.
constexpr quint32 DefaultHeads = 255;
constexpr quint32 DefaultSectorsPerTrack = 63;
// Allocation lengths for the LOG SENSE requests and the unit serial number INQUIRY; scsiDataIn
// keeps only the bytes actually transferred.
constexpr int LogPageLength = 252;
constexpr int SerialPageLength = 252;
// Buffer alignment for direct reads and the NVMe log buffer; reserveDirectBuffer raises it to the
// logical block size when that is larger.
constexpr size_t DirectAlignment = 4096;

// Retries open() while EINTR interrupts it and adds O_CLOEXEC so the descriptor is closed in
// programs started through exec; returns -1 with errno set on other failures.
int openRetrying(const QByteArray &path, int flags)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Owns two descriptors. m_fd, opened non-blocking by openDrive, carries all ioctls and commands,
// while m_directFd is opened lazily for O_DIRECT reads and reused, together with its aligned
// buffer, across calls.
class LinuxDriveHandle final : public DriveHandle {
public:
    LinuxDriveHandle(int fd, const QString &path, const QString &name, const QString &sysBlock)
        : m_fd(fd)
        , m_path(path)
        , m_name(name)
        , m_sysBlock(sysBlock)
    {
    }

    ~LinuxDriveHandle() override
    {
        ::close(m_fd);
        if (m_directFd >= 0)
            ::close(m_directFd);
        std::free(m_directBuffer);
    }

    bool queryGeometry(DriveGeometry &geometry) override
    {
        quint64 bytes = 0;
        int blockSize = 0;
        if (!queryLength(bytes))
            return false;
        if (::ioctl(m_fd, BLKSSZGET, &blockSize) != 0 || blockSize <= 0)
            return failErrno(QStringLiteral("BLKSSZGET"));
        // The kernel invents these numbers; a driver without them gets the usual 255/63.
        quint32 heads = DefaultHeads;
        quint32 sectorsPerTrack = DefaultSectorsPerTrack;
        hd_geometry legacy {};
        // Kernel values replace the defaults only when both are nonzero. Cylinders then count
        // whole units of heads × sectors × block size, so 500107862016 bytes with 255, 63 and 512
        // gives 500107862016 / 8225280 = 60801, with the remainder dropped.
        if (::ioctl(m_fd, HDIO_GETGEO, &legacy) == 0 && legacy.heads != 0 && legacy.sectors != 0) {
            heads = legacy.heads;
            sectorsPerTrack = legacy.sectors;
        }
        // The legacy cylinder count is cut to 16 bits; the size gives the whole number.
        geometry.cylinders = qint64(bytes / (quint64(heads) * sectorsPerTrack * quint64(blockSize)));
        geometry.mediaType = linuxDiskRemovable(m_sysBlock, m_name) ? RemovableMedia : FixedMedia;
        geometry.tracksPerCylinder = heads;
        geometry.sectorsPerTrack = sectorsPerTrack;
        geometry.bytesPerSector = quint32(blockSize);
        return true;
    }

    bool queryLength(quint64 &bytes) override
    {
        uint64_t size = 0;
        if (::ioctl(m_fd, BLKGETSIZE64, &size) != 0)
            return failErrno(QStringLiteral("BLKGETSIZE64"));
        bytes = size;
        return true;
    }

    bool queryDeviceNumber(qint32 &number) override
    {
        // Lists /sys/block again on each call, so the number is the disk's current position in the
        // sorted list, the index drivePath takes. m_name is the canonical kernel name, so a handle
        // opened through a symlink still matches.
        const int index = linuxWholeDiskNames(m_sysBlock).indexOf(m_name);
        if (index < 0)
            return fail(QStringLiteral("%1 is not a whole disk").arg(m_path));
        number = index;
        return true;
    }

    bool queryStorageDescriptor(StorageDescriptor &descriptor) override
    {
        // The sysfs directory for the kernel name must exist; without it nothing could be read, so
        // the call fails instead.
        if (m_name.isEmpty() || !QFileInfo::exists(m_sysBlock + QLatin1Char('/') + m_name))
            return fail(QStringLiteral("no sysfs entry for %1").arg(m_path));
        // Kernels without the page in sysfs still answer an INQUIRY for it, which needs no privilege.
        descriptor = linuxDiskDescriptor(m_sysBlock, m_name, [this] {
            QByteArray page;
            // A 6-byte INQUIRY CDB; when scsiDataIn fails, the returned page stays empty.
            scsiDataIn(
                inquiryVpdCdb(AtaInformationPage, AtaInformationPageLength).data(), 6, AtaInformationPageLength, page);
            return page;
        });
        // A last serial source for SCSI and ATA disks: the unit serial number page asked of the
        // device directly when sysfs gave none.
        if (descriptor.serial.isEmpty() && !isNvmeDiskName(m_name)) {
            QByteArray page;
            if (scsiDataIn(inquiryVpdCdb(UnitSerialNumberPage, SerialPageLength).data(), 6, SerialPageLength, page))
                descriptor.serial = unitSerialFromVpdPage(page);
        }
        return true;
    }

    bool ataPassThrough16(AtaRegisters &registers, quint8 *data, int length) override
    {
        if (!checkLength(length))
            return false;
        const AtaCdb16 cdb = ataPassThrough16Cdb(registers, length);
        return ataPassThrough(cdb.data(), int(cdb.size()), registers, data, length);
    }

    bool driveCommand(AtaRegisters &registers, int driveNumber, quint8 *data, int length) override
    {
        // The kernel addresses the drive behind the handle; the number only mattered where one
        // handle reached two drives on a channel.
        Q_UNUSED(driveNumber)
        if (!checkLength(length))
            return false;
        // HDIO_DRIVE_CMD works in place on one buffer: a 4-byte header that the kernel overwrites
        // with the returned registers, followed by at most one block of data.
        quint8 buffer[4 + AtaBlockSize] = {};
        const DriveCommandHeader header = driveCommandHeader(registers, length);
        std::memcpy(buffer, header.data(), header.size());
        if (length > 0)
            std::memcpy(buffer + 4, data, size_t(length));
        if (::ioctl(m_fd, HDIO_DRIVE_CMD, buffer) != 0)
            return failErrno(QStringLiteral("HDIO_DRIVE_CMD"));
        DriveCommandHeader returned;
        std::memcpy(returned.data(), buffer, returned.size());
        // The result registers are built from the returned header together with the registers that
        // were sent.
        registers = driveCommandResult(returned, registers, length);
        if (length > 0)
            std::memcpy(data, buffer + 4, size_t(length));
        return true;
    }

    bool ataPassThrough12(AtaRegisters &registers, quint8 *data, int length) override
    {
        if (!checkLength(length))
            return false;
        const AtaCdb12 cdb = ataPassThrough12Cdb(registers, length);
        return ataPassThrough(cdb.data(), int(cdb.size()), registers, data, length);
    }

    int predictFailure(quint8 *block) override
    {
        // NVMe disks report health through their health log, others through two SCSI log pages;
        // either path fills the caller's block.
        if (isNvmeDiskName(m_name)) {
            // The log buffer is zeroed on the stack and aligned; its size is fixed by
            // NvmeHealthLogSize.
            alignas(DirectAlignment) quint8 log[NvmeHealthLogSize] = {};
            if (!nvmeHealthLog(log))
                return -1;
            return nvmeHealthToSmartBlock(log, block);
        }
        QByteArray temperature, exceptions;
        const bool haveTemperature
            = scsiDataIn(logSenseCdb(TemperatureLogPage, LogPageLength).data(), 10, LogPageLength, temperature);
        const bool haveExceptions = scsiDataIn(
            logSenseCdb(InformationalExceptionsLogPage, LogPageLength).data(), 10, LogPageLength, exceptions);
        // Either page alone is enough; -1 comes back without any conversion only when both LOG
        // SENSE commands fail.
        if (!haveTemperature && !haveExceptions)
            return -1;
        const int prediction = scsiLogPagesToSmartBlock(temperature, exceptions, block);
        if (prediction < 0)
            fail(QStringLiteral("no usable temperature or exception log page"));
        return prediction;
    }

    bool readSectors(quint64 firstSector, quint8 *buffer, int bytes) override
    {
        if (bytes <= 0)
            return fail(QStringLiteral("nothing to read"));
        // Rejects a first sector whose byte offset plus the length would pass 2^64, so the
        // arithmetic below cannot wrap.
        if (firstSector > (~quint64(0) - quint64(bytes)) / AtaBlockSize)
            return fail(QStringLiteral("sector out of range"));
        if (!openDirect())
            return false;
        // Direct reads must start, end and land on multiples of the logical block size.
        const quint64 offset = firstSector * AtaBlockSize;
        // Rounds the range out to whole logical blocks: with offset 5000, 1000 bytes and 4096-byte
        // blocks, start is 4096 and end is 8192, so one 4096-byte read is made and the copy begins
        // 904 bytes into the buffer.
        const quint64 start = offset - offset % m_logicalBlockSize;
        const quint64 end
            = (offset + quint64(bytes) + m_logicalBlockSize - 1) / m_logicalBlockSize * m_logicalBlockSize;
        const size_t span = size_t(end - start);
        if (!reserveDirectBuffer(span))
            return false;
        size_t done = 0;
        // pread may return fewer bytes than asked: the loop continues from where it stopped,
        // retries on EINTR, and treats zero bytes as the end of the device.
        while (done < span) {
            const ssize_t got = ::pread(m_directFd, m_directBuffer + done, span - done, off_t(start + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return failErrno(QStringLiteral("read at sector %1").arg(firstSector));
            if (got == 0)
                return fail(QStringLiteral("short read at sector %1").arg(firstSector));
            done += size_t(got);
        }
        std::memcpy(buffer, m_directBuffer + (offset - start), size_t(bytes));
        return true;
    }

private:
    // Formats the current errno, so it must be called straight after the failing call.
    bool failErrno(const QString &what)
    {
        return fail(QStringLiteral("%1 on %2: %3").arg(what, m_path, qt_error_string(errno)));
    }

    // Accepts only non-negative multiples of AtaBlockSize no larger than AtaBlockSize, that is 0
    // or exactly one block.
    bool checkLength(int length)
    {
        // A read-only monitor sends no data to a drive.
        if (length < 0 || length > AtaBlockSize || length % AtaBlockSize != 0)
            return fail(QStringLiteral("unsupported transfer length %1").arg(length));
        return true;
    }

    // Sends one SCSI command; `data` receives up to `length` bytes from the device.
    ScsiCompletion sendSgIo(const quint8 *cdb, int cdbLength, quint8 *data, int length, quint8 *sense)
    {
        sg_io_hdr_t request {};
        request.interface_id = 'S';
        // With no data, the request carries no transfer direction and no data pointer.
        request.dxfer_direction = length > 0 ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
        request.cmd_len = quint8(cdbLength);
        request.mx_sb_len = SenseBufferSize;
        request.dxfer_len = unsigned(length);
        request.dxferp = length > 0 ? data : nullptr;
        request.cmdp = const_cast<quint8 *>(cdb);
        request.sbp = sense;
        request.timeout = CommandTimeoutMs;
        ScsiCompletion completion;
        // ioctlResult holds 0 or the errno of a failed ioctl; the SCSI, host and driver statuses
        // are copied either way for the evaluation.
        completion.ioctlResult = ::ioctl(m_fd, SG_IO, &request) == 0 ? 0 : errno;
        completion.status = request.status;
        completion.hostStatus = request.host_status;
        completion.driverStatus = request.driver_status;
        completion.sense = sense;
        completion.senseLength = qMin(int(request.sb_len_wr), SenseBufferSize);
        completion.requested = length;
        completion.residual = request.resid;
        return completion;
    }

    bool ataPassThrough(const quint8 *cdb, int cdbLength, AtaRegisters &registers, quint8 *data, int length)
    {
        quint8 sense[SenseBufferSize] = {};
        const ScsiCompletion completion = sendSgIo(cdb, cdbLength, data, length, sense);
        // Starts as the sent registers so that evaluateAtaPassThrough can fill in what the device
        // returned; the caller's registers change only on success.
        AtaRegisters returned = registers;
        QString why;
        if (!evaluateAtaPassThrough(completion, registers, length, returned, why))
            return fail(QStringLiteral("%1: %2").arg(m_path, why));
        registers = returned;
        return true;
    }

    bool scsiDataIn(const quint8 *cdb, int cdbLength, int length, QByteArray &out)
    {
        // Zero-filled to the full length; out receives only the first transferred bytes and is
        // left untouched on failure.
        QByteArray buffer(length, '\0');
        quint8 sense[SenseBufferSize] = {};
        const ScsiCompletion completion
            = sendSgIo(cdb, cdbLength, reinterpret_cast<quint8 *>(buffer.data()), length, sense);
        int transferred = 0;
        QString why;
        if (!evaluateScsiDataIn(completion, transferred, why))
            return fail(QStringLiteral("%1: %2").arg(m_path, why));
        out = buffer.left(transferred);
        return true;
    }

    bool nvmeHealthLog(quint8 *log)
    {
        nvme_admin_cmd command {};
        command.opcode = NvmeGetLogPageOpcode;
        command.nsid = NvmeAllNamespaces;
        // The kernel copies the log straight into this user pointer, so the buffer must hold
        // NvmeHealthLogSize bytes.
        command.addr = reinterpret_cast<quint64>(log);
        command.data_len = NvmeHealthLogSize;
        command.cdw10 = NvmeHealthLogDword10;
        command.timeout_ms = CommandTimeoutMs;
        const int result = ::ioctl(m_fd, NVME_IOCTL_ADMIN_CMD, &command);
        // A negative result is a system error with errno set; a positive one is the NVMe
        // completion status.
        if (result < 0)
            return failErrno(QStringLiteral("NVMe Get Log Page"));
        if (result > 0)
            return fail(QStringLiteral("%1: NVMe status 0x%2").arg(m_path).arg(result, 0, 16));
        return true;
    }

    // Scans read through their own descriptor so that nothing comes from the page cache.
    bool openDirect()
    {
        if (m_directFd >= 0)
            return true;
        const int fd = openRetrying(QFile::encodeName(m_path), O_RDONLY | O_DIRECT);
        if (fd < 0)
            return failErrno(QStringLiteral("open for direct reads"));
        int blockSize = 0;
        if (::ioctl(fd, BLKSSZGET, &blockSize) != 0 || blockSize <= 0) {
            ::close(fd);
            return failErrno(QStringLiteral("BLKSSZGET"));
        }
        m_directFd = fd;
        // Replaces the AtaBlockSize default with the device's logical block size, which
        // readSectors aligns to.
        m_logicalBlockSize = quint64(blockSize);
        return true;
    }

    bool reserveDirectBuffer(size_t bytes)
    {
        // The buffer only grows, and the old one is freed only after the larger allocation
        // succeeds, so a failed allocation leaves it usable.
        if (bytes <= m_directBufferSize)
            return true;
        const size_t alignment = qMax(DirectAlignment, size_t(m_logicalBlockSize));
        void *memory = nullptr;
        if (::posix_memalign(&memory, alignment, bytes) != 0)
            return fail(QStringLiteral("no memory for a %1-byte read").arg(bytes));
        std::free(m_directBuffer);
        m_directBuffer = static_cast<quint8 *>(memory);
        m_directBufferSize = bytes;
        return true;
    }

    int m_fd;
    QString m_path;
    QString m_name;
    QString m_sysBlock;
    int m_directFd = -1;
    quint64 m_logicalBlockSize = AtaBlockSize;
    quint8 *m_directBuffer = nullptr;
    size_t m_directBufferSize = 0;
};

} // namespace

LinuxDriveBackend::LinuxDriveBackend(const QString &sysBlock, const QString &devDirectory)
    : m_sysBlock(sysBlock)
    , m_devDirectory(devDirectory)
{
}

// Probe numbers outside the current whole-disk list give an empty path.
QString LinuxDriveBackend::drivePath(int probeNumber) const
{
    const QStringList names = linuxWholeDiskNames(m_sysBlock);
    if (probeNumber < 0 || probeNumber >= names.size())
        return {};
    return m_devDirectory + QLatin1Char('/') + names.at(probeNumber);
}

std::unique_ptr<DriveHandle> LinuxDriveBackend::openDrive(const QString &path) const
{
    // Read-only and non-blocking: closing a writable handle can wake a sleeping disk.
    const int fd = openRetrying(QFile::encodeName(path), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat status { };
    // Anything other than a block device, such as a regular file or a character device, is
    // refused.
    if (::fstat(fd, &status) != 0 || !S_ISBLK(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // The kernel name comes from the resolved path, so a symlink to a disk node yields the node's
    // own name; if resolution gives nothing, the given path's file name is used.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString name = QFileInfo(canonical.isEmpty() ? path : canonical).fileName();
    return std::make_unique<LinuxDriveHandle>(fd, path, name, m_sysBlock);
}
