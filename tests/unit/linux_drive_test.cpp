/*
 * Tests LinuxDriveBackend: how probe numbers map to device paths, that only block devices open,
 * and each DriveHandle query on drives that really answer. The first two tests give the backend a
 * temporary sysfs root and device directory; the last uses the default constructor and this
 * machine's disks. On real drives, ATA IDENTIFY decides whether a handle is treated as ATA;
 * otherwise the NVMe health log is tried. Geometry, length, device number, descriptor and sector
 * reads are checked only after one of these two succeeds.
 */
#include "platform/linux_block_devices.h"
#include "platform/linux_drive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

TEST(LinuxDriveBackend, ProbeNumbersFollowTheDiskList)
{
    QTemporaryDir sysBlock;
    for (const char *name : { "sdb", "loop0", "nvme0n1", "sda" })
        ASSERT_TRUE(QDir(sysBlock.path()).mkpath(QString::fromLatin1(name)));
    // The second argument is the directory device paths are formed in, so paths come out as
    // /devices/<name>.
    const LinuxDriveBackend backend(sysBlock.path(), QStringLiteral("/devices"));
    EXPECT_EQ(backend.drivePath(0), QStringLiteral("/devices/nvme0n1"));
    EXPECT_EQ(backend.drivePath(1), QStringLiteral("/devices/sda"));
    EXPECT_EQ(backend.drivePath(2), QStringLiteral("/devices/sdb"));
    EXPECT_TRUE(backend.drivePath(3).isEmpty());
    EXPECT_TRUE(backend.drivePath(-1).isEmpty());
}

TEST(LinuxDriveBackend, OnlyBlockDevicesOpen)
{
    QTemporaryDir directory;
    QFile regular(directory.filePath(QStringLiteral("sda")));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.write(QByteArray(4096, '\0'));
    regular.close();
    const LinuxDriveBackend backend(directory.path(), directory.path());
    EXPECT_EQ(backend.openDrive(regular.fileName()), nullptr);
    EXPECT_EQ(backend.openDrive(directory.filePath(QStringLiteral("missing"))), nullptr);
    // /dev/null exists but is a character device, so it is refused like the regular file and the
    // missing path.
    EXPECT_EQ(backend.openDrive(QStringLiteral("/dev/null")), nullptr);
}

// Needs drives of this machine that answer ATA IDENTIFY or the NVMe health log: runs where the
// process may open them (usually as root) and checks each one; skipped where none answers.
TEST(LinuxDriveBackend, ReadsTheRealDrives)
{
    const LinuxDriveBackend backend;
    QStringList looked;
    int checked = 0;
    // Probes past the last disk give empty paths and are skipped.
    for (int probe = 0; probe < 99; ++probe) {
        const QString path = backend.drivePath(probe);
        if (path.isEmpty())
            continue;
        std::unique_ptr<DriveHandle> handle = backend.openDrive(path);
        if (!handle) {
            looked << path + QStringLiteral(" (cannot open)");
            continue;
        }
        AtaRegisters identify;
        identify.sectorCount = 1;
        identify.command = 0xEC;
        // Only the first byte is 0xCF; aggregate initialization zeroes the rest.
        quint8 block[512] = { 0xCF };
        const bool ata = handle->ataPassThrough16(identify, block, 512);
        quint8 health[512] = {};
        // The health log is tried only for NVMe names, and only after IDENTIFY has failed.
        const bool nvme = !ata && isNvmeDiskName(QFileInfo(path).fileName()) && handle->predictFailure(health) >= 0;
        if (!ata && !nvme) {
            looked << path + QStringLiteral(" (") + handle->lastError() + QLatin1Char(')');
            continue;
        }
        SCOPED_TRACE(qPrintable(path));
        ++checked;
        DriveGeometry geometry;
        quint64 bytes = 0;
        qint32 number = -1;
        ASSERT_TRUE(handle->queryGeometry(geometry)) << qPrintable(handle->lastError());
        ASSERT_TRUE(handle->queryLength(bytes));
        ASSERT_TRUE(handle->queryDeviceNumber(number));
        // The device number the handle reports must equal the probe index that produced its path.
        EXPECT_EQ(number, probe);
        EXPECT_GT(bytes, 0u);
        EXPECT_GE(geometry.bytesPerSector, 512u);
        // Cylinders equal the byte length divided by heads times sectors per track times bytes per
        // sector, with the remainder dropped.
        EXPECT_EQ(quint64(geometry.cylinders),
            bytes / (quint64(geometry.tracksPerCylinder) * geometry.sectorsPerTrack * geometry.bytesPerSector));
        StorageDescriptor descriptor;
        ASSERT_TRUE(handle->queryStorageDescriptor(descriptor));
        if (ata) {
            EXPECT_EQ(identify.command & 0x01, 0);
            // Bytes 54 and 55 hold the first two characters of the IDENTIFY model field; if both
            // were zero, the drive would report no model.
            EXPECT_NE(block[54] | block[55], 0); // the model text
            AtaRegisters thresholds;
            thresholds.features = 0xD1;
            thresholds.sectorCount = 1;
            thresholds.lbaLow = 1;
            thresholds.lbaMid = 0x4F;
            thresholds.lbaHigh = 0xC2;
            thresholds.command = 0xB0;
            quint8 thresholdBlock[512] = { 0xCF };
            // The thresholds request goes through the 12-byte pass-through, so both pass-through
            // paths are exercised.
            EXPECT_TRUE(handle->ataPassThrough12(thresholds, thresholdBlock, 512)) << qPrintable(handle->lastError());
        } else {
            EXPECT_FALSE(descriptor.product.trimmed().isEmpty());
        }
        quint8 sectors[4096];
        EXPECT_TRUE(handle->readSectors(0, sectors, 4096)) << qPrintable(handle->lastError());
        // bytes / 512 is the first 512-byte sector past the end of the drive, so this read must
        // fail.
        EXPECT_FALSE(handle->readSectors(bytes / 512, sectors, 512));
    }
    if (checked == 0) {
        GTEST_SKIP() << "no ATA or NVMe drive readable here: "
                     << qPrintable(
                            looked.isEmpty() ? QStringLiteral("no whole disks") : looked.join(QStringLiteral(", ")));
    }
}
