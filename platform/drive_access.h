// The narrow interface through which the service reaches physical drives. The logic above it
// (detection, readers, scans) never knows whether a drive is real or simulated.
#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

// The 8-byte ATA register block. Sent: the command registers. Returned: `features` holds the
// error register and `command` the status register, as the drive left them.
struct AtaRegisters {
    quint8 features = 0;
    quint8 sectorCount = 0;
    quint8 lbaLow = 0;
    quint8 lbaMid = 0;
    quint8 lbaHigh = 0;
    quint8 device = 0;
    quint8 command = 0;
    quint8 reserved = 0;
};
static_assert(sizeof(AtaRegisters) == 8, "the ATA register block is 8 bytes");

constexpr int RemovableMedia = 11;
constexpr int FixedMedia = 12;
constexpr int AtaBlockSize = 512;

struct DriveGeometry {
    qint64 cylinders = 0;
    qint32 mediaType = 0;
    quint32 tracksPerCylinder = 0;
    quint32 sectorsPerTrack = 0;
    quint32 bytesPerSector = 0;
};

// The storage device descriptor's texts, untrimmed. A drive behind a SCSI-to-ATA translation
// reports an empty vendor, and the whole model and firmware of its own IDENTIFY as product and
// revision where the translation keeps them (else the translation's cut texts).
struct StorageDescriptor {
    QString vendor;
    QString product;
    QString revision;
    QString serial;
};

// One open drive. Each operation answers success or failure; lastError() says why, for logs.
// Handles are used by one thread at a time; cancel() alone may be called from another thread.
class DriveHandle {
public:
    virtual ~DriveHandle() = default;

    virtual bool queryGeometry(DriveGeometry &geometry) = 0;
    virtual bool queryLength(quint64 &bytes) = 0;
    virtual bool queryDeviceNumber(qint32 &number) = 0;
    virtual bool queryStorageDescriptor(StorageDescriptor &descriptor) = 0;

    // Access methods 0, 1 and 2: send `registers` and, for a positive length (at most 512),
    // read that many bytes into `data`. Success means the command was delivered, the whole
    // length came back and `registers` now holds the returned block; the caller checks the
    // status register and the untouched-buffer pattern itself.
    virtual bool ataPassThrough16(AtaRegisters &registers, quint8 *data, int length) = 0;
    virtual bool driveCommand(AtaRegisters &registers, int driveNumber, quint8 *data, int length) = 0;
    virtual bool ataPassThrough12(AtaRegisters &registers, quint8 *data, int length) = 0;

    // Access method 3's S.M.A.R.T. data: -1 when the query fails, else 1 when the drive
    // predicts a failure and 0 when not; `block` receives a 512-byte S.M.A.R.T. data block.
    virtual int predictFailure(quint8 *block) = 0;

    // Reads `bytes` bytes starting at 512-byte sector `firstSector` straight from the medium.
    virtual bool readSectors(quint64 firstSector, quint8 *buffer, int bytes) = 0;

    // Asks a command blocked on this handle to give up soon; safe from any thread.
    virtual void cancel() { }

    QString lastError() const { return m_lastError; }

protected:
    bool fail(const QString &why)
    {
        m_lastError = why;
        return false;
    }

private:
    QString m_lastError;
};

// A drive opened for a surface scan: read-only, and every read comes from the medium itself,
// never from a cache. Used by one thread at a time.
class SectorReader {
public:
    virtual ~SectorReader() = default;

    // Reads `bytes` bytes (a whole number of 512-byte sectors) starting at 512-byte sector
    // `firstSector`. Success means every byte was read. A buffer aligned to ScanBufferAlignment
    // is filled without an intermediate copy.
    virtual bool readSectors(quint64 firstSector, quint8 *buffer, int bytes) = 0;
    // Asked after a failed read: false when the drive has left the machine, so that a scan
    // ends instead of recording every remaining block as unreadable.
    virtual bool stillPresent() = 0;

    QString lastError() const { return m_lastError; }

protected:
    bool fail(const QString &why)
    {
        m_lastError = why;
        return false;
    }

private:
    QString m_lastError;
};

// The alignment of scan buffers that lets every drive read into them directly.
constexpr int ScanBufferAlignment = 4096;

// Why a drive could not be opened for a scan: the codes the scan's trace lines name.
constexpr int OpenErrorNotFound = 2;
constexpr int OpenErrorAccessDenied = 5;

// The set of drives of one machine, numbered by probe number.
class DriveBackend {
public:
    virtual ~DriveBackend() = default;
    // The path of probe number N, empty when there is no such drive.
    virtual QString drivePath(int probeNumber) const = 0;
    // Opens a drive by path; null when it cannot be opened.
    virtual std::unique_ptr<DriveHandle> openDrive(const QString &path) const = 0;
    // Opens a drive for a surface scan. Null when it cannot be opened; `errorCode` then says
    // why: OpenErrorNotFound, OpenErrorAccessDenied or another platform error number. A backend
    // without sector reads finds no drive to scan.
    virtual std::unique_ptr<SectorReader> openForScan(const QString &path, int &errorCode) const
    {
        Q_UNUSED(path)
        errorCode = OpenErrorNotFound;
        return nullptr;
    }
};
