// Surface-scan reads of Linux block devices: a read-only O_DIRECT descriptor, so that every block
// comes from the medium and not from the page cache, with reads aligned to the logical block size.
#include "platform/linux_drive.h"

#include <QFile>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The unit of firstSector, and the granularity every read length must meet.
constexpr quint64 SectorBytes = 512;

// Owns the scan descriptor and a grow-only aligned bounce buffer, which readSectors uses only when
// the request or the caller's buffer is unaligned.
class LinuxSectorReader final : public SectorReader {
public:
    LinuxSectorReader(int fd, const QString &path, quint64 logicalBlockSize, bool blockDevice, dev_t device)
        : m_fd(fd)
        , m_path(path)
        , m_logicalBlockSize(logicalBlockSize)
        , m_blockDevice(blockDevice)
        , m_device(device)
    {
    }

    ~LinuxSectorReader() override
    {
        ::close(m_fd);
        std::free(m_bounce);
    }

    bool readSectors(quint64 firstSector, quint8 *buffer, int bytes) override
    {
        // Lengths must be whole 512-byte sectors, and the overflow check keeps firstSector * 512 +
        // bytes within 64 bits.
        if (bytes <= 0 || quint64(bytes) % SectorBytes != 0)
            return fail(QStringLiteral("a read of %1 bytes is not a whole number of sectors").arg(bytes));
        if (firstSector > (std::numeric_limits<quint64>::max() - quint64(bytes)) / SectorBytes)
            return fail(QStringLiteral("sector %1 is out of range").arg(firstSector));
        const quint64 offset = firstSector * SectorBytes;
        const quint64 length = quint64(bytes);
        // Aligned requests go straight into the caller's buffer; others through an aligned copy.
        if (offset % m_logicalBlockSize == 0 && length % m_logicalBlockSize == 0
            && reinterpret_cast<std::uintptr_t>(buffer) % m_logicalBlockSize == 0)
            return readFully(buffer, length, offset, firstSector);
        // With 4096-byte blocks, sector 9 and 1024 bytes give offset 4608, start 4096 and end
        // 8192; one 4096-byte read fills the bounce buffer, and the copy starts 512 bytes in.
        const quint64 start = offset - offset % m_logicalBlockSize;
        const quint64 end = (offset + length + m_logicalBlockSize - 1) / m_logicalBlockSize * m_logicalBlockSize;
        if (!reserveBounce(size_t(end - start)) || !readFully(m_bounce, end - start, start, firstSector))
            return false;
        std::memcpy(buffer, m_bounce + (offset - start), size_t(length));
        return true;
    }

    bool stillPresent() override
    {
        struct stat status { };
        // A path that can no longer be stat'ed counts as gone; for a non-block file, existence is
        // all that is checked.
        if (::stat(QFile::encodeName(m_path).constData(), &status) != 0)
            return false;
        if (!m_blockDevice)
            return true;
        // A removed disk keeps its open descriptor, but the kernel reports no size for it, and
        // its node is gone or names another disk.
        quint64 size = 0;
        if (::ioctl(m_fd, BLKGETSIZE64, &size) != 0 || size == 0)
            return false;
        // The node must still be a block device with the device number recorded at open.
        return S_ISBLK(status.st_mode) && status.st_rdev == m_device;
    }

private:
    bool readFully(quint8 *into, quint64 length, quint64 offset, quint64 firstSector)
    {
        quint64 done = 0;
        while (done < length) {
            // Partial reads continue from where they stopped, EINTR retries, and zero bytes before
            // the end counts as a short read.
            const ssize_t got = ::pread(m_fd, into + done, size_t(length - done), off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return fail(
                    QStringLiteral("read at sector %1 of %2: %3").arg(firstSector).arg(m_path, qt_error_string(errno)));
            if (got == 0)
                return fail(QStringLiteral("short read at sector %1 of %2").arg(firstSector).arg(m_path));
            done += quint64(got);
        }
        return true;
    }

    bool reserveBounce(size_t bytes)
    {
        if (bytes <= m_bounceSize)
            return true;
        // Aligned to at least ScanBufferAlignment and to the logical block size, as O_DIRECT
        // needs; the old buffer is freed only after the new one is allocated.
        const size_t alignment = qMax(size_t(ScanBufferAlignment), size_t(m_logicalBlockSize));
        void *memory = nullptr;
        if (::posix_memalign(&memory, alignment, bytes) != 0)
            return fail(QStringLiteral("no memory for a %1-byte read").arg(bytes));
        std::free(m_bounce);
        m_bounce = static_cast<quint8 *>(memory);
        m_bounceSize = bytes;
        return true;
    }

    const int m_fd;
    const QString m_path;
    const quint64 m_logicalBlockSize;
    const bool m_blockDevice;
    const dev_t m_device;
    quint8 *m_bounce = nullptr;
    size_t m_bounceSize = 0;
};

// The scan's error codes: 2 for a missing drive, 5 for a refused one, else the errno itself.
int scanOpenError(int error)
{
    // Errors meaning the node or device does not exist map to not-found; permission and read-only
    // errors map to access-denied.
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return OpenErrorNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return OpenErrorAccessDenied;
    default:
        return error;
    }
}

} // namespace

std::unique_ptr<SectorReader> LinuxDriveBackend::openForScan(const QString &path, int &errorCode) const
{
    // Read-only: a scan never writes.
    int fd;
    // Retries open() while EINTR interrupts it; O_CLOEXEC closes the descriptor in programs
    // started through exec.
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        errorCode = scanOpenError(errno);
        return nullptr;
    }
    struct stat status { };
    if (::fstat(fd, &status) != 0) {
        // errno is converted before close runs, since close may overwrite it.
        errorCode = scanOpenError(errno);
        ::close(fd);
        return nullptr;
    }
    const bool blockDevice = S_ISBLK(status.st_mode);
    // 512 is assumed for regular files and whenever BLKSSZGET fails or reports less than 512.
    int logicalBlockSize = int(SectorBytes);
    if (blockDevice && (::ioctl(fd, BLKSSZGET, &logicalBlockSize) != 0 || logicalBlockSize < int(SectorBytes)))
        logicalBlockSize = int(SectorBytes);
    // Success clears any code the caller passed in; a non-block file records device number 0,
    // which stillPresent never compares.
    errorCode = 0;
    return std::make_unique<LinuxSectorReader>(
        fd, path, quint64(logicalBlockSize), blockDevice, blockDevice ? status.st_rdev : 0);
}
