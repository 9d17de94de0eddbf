#include "platform/linux_block_devices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A stand-in for /sys/block with the attribute files a test writes into it.
class SysBlockTree : public ::testing::Test {
protected:
    void addDisk(const QString &name) { ASSERT_TRUE(QDir(root.path()).mkpath(name + QStringLiteral("/device"))); }

    void write(const QString &relativePath, const QByteArray &content)
    {
        const QString path = root.path() + QLatin1Char('/') + relativePath;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QString sysBlock() const { return root.path(); }

    QTemporaryDir root;
};

} // namespace

TEST_F(SysBlockTree, ListsWholeDisksInNaturalOrder)
{
    for (const char *name : { "sdaa", "nvme10n1", "loop0", "sdb", "dm-0", "nvme2n1", "sdz", "zram0", "md127", "sr0",
             "ram1", "fd0", "nbd3", "sda", "nvme0n1", "vdb", "vda", "mmcblk0" })
        addDisk(QString::fromLatin1(name));
    EXPECT_EQ(linuxWholeDiskNames(sysBlock()),
        (QStringList { "mmcblk0", "nvme0n1", "nvme2n1", "nvme10n1", "sda", "sdb", "sdz", "sdaa", "vda", "vdb" }));
}

TEST(DiskNameOrder, LetterSuffixesCountLikeTheKernel)
{
    QStringList names = { "sdab", "sdba", "sdaa", "sdz", "sda", "sdzz", "sdaaa", "hdb", "hda", "xvda", "nvme1n2",
        "nvme1n10", "nvme1n1", "nvme0n1" };
    std::sort(names.begin(), names.end(), diskNameLess);
    EXPECT_EQ(names,
        (QStringList { "hda", "hdb", "nvme0n1", "nvme1n1", "nvme1n2", "nvme1n10", "sda", "sdz", "sdaa", "sdab", "sdba",
            "sdzz", "sdaaa", "xvda" }));
}

TEST_F(SysBlockTree, RemovableFlag)
{
    write("sda/removable", "0\n");
    write("sdb/removable", "1\n");
    addDisk("sdc");
    EXPECT_FALSE(linuxDiskRemovable(sysBlock(), "sda"));
    EXPECT_TRUE(linuxDiskRemovable(sysBlock(), "sdb"));
    EXPECT_FALSE(linuxDiskRemovable(sysBlock(), "sdc"));
}

TEST_F(SysBlockTree, AtaDiskLeavesItsTextsToIdentify)
{
    write("sda/device/vendor", "ATA     \n");
    write("sda/device/model", "QEMU HARDDISK   \n");
    write("sda/device/rev", "2.5+\n");
    write("sda/device/vpd_pg80", QByteArray::fromHex("00800014") + "      RIG-AHCI0-GOOD");
    const StorageDescriptor descriptor = linuxDiskDescriptor(sysBlock(), "sda");
    EXPECT_TRUE(descriptor.vendor.isEmpty());
    EXPECT_TRUE(descriptor.product.isEmpty());
    EXPECT_TRUE(descriptor.revision.isEmpty());
    EXPECT_EQ(descriptor.serial, QStringLiteral("RIG-AHCI0-GOOD"));
}

TEST_F(SysBlockTree, ScsiDiskKeepsItsInquiryTexts)
{
    write("sdb/device/vendor", "SEAGATE \n");
    write("sdb/device/model", "ST4000NM0023    \n");
    write("sdb/device/rev", "0004\n");
    write("sdb/device/serial", "Z1Z0ABCD\n");
    write("sdb/device/vpd_pg80", QByteArray::fromHex("00800004") + "WXYZ");
    const StorageDescriptor descriptor = linuxDiskDescriptor(sysBlock(), "sdb");
    EXPECT_EQ(descriptor.vendor, QStringLiteral("SEAGATE "));
    EXPECT_EQ(descriptor.product, QStringLiteral("ST4000NM0023    "));
    EXPECT_EQ(descriptor.revision, QStringLiteral("0004"));
    EXPECT_EQ(descriptor.serial, QStringLiteral("Z1Z0ABCD"));
}

TEST_F(SysBlockTree, NvmeAndVirtioIdentity)
{
    write("nvme0n1/device/model", "QEMU NVMe Ctrl                          \n");
    write("nvme0n1/device/firmware_rev", "7.2.22  \n");
    write("nvme0n1/device/serial", "RIGNVME0GOOD        \n");
    const StorageDescriptor nvme = linuxDiskDescriptor(sysBlock(), "nvme0n1");
    EXPECT_TRUE(nvme.vendor.isEmpty());
    EXPECT_EQ(nvme.product.trimmed(), QStringLiteral("QEMU NVMe Ctrl"));
    EXPECT_EQ(nvme.revision.trimmed(), QStringLiteral("7.2.22"));
    EXPECT_EQ(nvme.serial, QStringLiteral("RIGNVME0GOOD"));

    write("vda/serial", "vol-0042\n");
    write("vda/device/vendor", "0x1af4\n");
    EXPECT_EQ(linuxDiskDescriptor(sysBlock(), "vda").serial, QStringLiteral("vol-0042"));

    addDisk("sdq");
    const StorageDescriptor bare = linuxDiskDescriptor(sysBlock(), "sdq");
    EXPECT_TRUE(bare.product.isEmpty());
    EXPECT_TRUE(bare.serial.isEmpty());
}
