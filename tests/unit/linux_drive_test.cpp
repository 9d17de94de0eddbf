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
    EXPECT_EQ(backend.openDrive(QStringLiteral("/dev/null")), nullptr);
}

// Needs a drive of this machine that answers ATA IDENTIFY or the NVMe health log: runs where
// the process may open one (usually as root), and is skipped elsewhere.
TEST(LinuxDriveBackend, ReadsARealDrive)
{
    const LinuxDriveBackend backend;
    QStringList looked;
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
        quint8 block[512] = { 0xCF };
        const bool ata = handle->ataPassThrough16(identify, block, 512);
        quint8 health[512] = {};
        const bool nvme = !ata && isNvmeDiskName(QFileInfo(path).fileName()) && handle->predictFailure(health) >= 0;
        if (!ata && !nvme) {
            looked << path + QStringLiteral(" (") + handle->lastError() + QLatin1Char(')');
            continue;
        }
        DriveGeometry geometry;
        quint64 bytes = 0;
        qint32 number = -1;
        ASSERT_TRUE(handle->queryGeometry(geometry)) << qPrintable(handle->lastError());
        ASSERT_TRUE(handle->queryLength(bytes));
        ASSERT_TRUE(handle->queryDeviceNumber(number));
        EXPECT_EQ(number, probe);
        EXPECT_GT(bytes, 0u);
        EXPECT_GE(geometry.bytesPerSector, 512u);
        EXPECT_EQ(quint64(geometry.cylinders),
            bytes / (quint64(geometry.tracksPerCylinder) * geometry.sectorsPerTrack * geometry.bytesPerSector));
        if (ata) {
            EXPECT_EQ(identify.command & 0x01, 0);
            // The model field holds printable text.
            EXPECT_NE(block[54] | block[55], 0);
        } else {
            StorageDescriptor descriptor;
            ASSERT_TRUE(handle->queryStorageDescriptor(descriptor));
            EXPECT_FALSE(descriptor.product.trimmed().isEmpty());
        }
        quint8 sector[4096];
        EXPECT_TRUE(handle->readSectors(0, sector, 4096)) << qPrintable(handle->lastError());
        EXPECT_FALSE(handle->readSectors(bytes / 512, sector, 512));
        return;
    }
    GTEST_SKIP() << "no ATA or NVMe drive readable here: "
                 << qPrintable(looked.isEmpty() ? QStringLiteral("no whole disks") : looked.join(QStringLiteral(", ")));
}
