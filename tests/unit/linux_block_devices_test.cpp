/*
 * Tests how the Linux layer lists whole disks and builds a StorageDescriptor from sysfs attribute
 * files. The functions take the sysfs root as a parameter, which here is a temporary directory the
 * fixture fills. For ATA disks behind the kernel's SCSI translation, the truncated INQUIRY texts
 * are replaced by the IDENTIFY texts inside the ATA Information VPD page. That page is read from
 * vpd_pg89 or, when the file is absent, through the inquiry callback. Each way the page can be
 * rejected falls back to the cut texts.
 */
#include "platform/ata_information_page.h"
#include "platform/linux_block_devices.h"
#include "service/disk/drive_record.h"
#include "service/disk/identify_data.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A stand-in for /sys/block with the attribute files a test writes into it.
class SysBlockTree : public ::testing::Test {
protected:
    // A disk entry is a directory with a device subdirectory, which is enough for listing.
    void addDisk(const QString &name) { ASSERT_TRUE(QDir(root.path()).mkpath(name + QStringLiteral("/device"))); }

    void write(const QString &relativePath, const QByteArray &content)
    {
        const QString path = root.path() + QLatin1Char('/') + relativePath;
        // Creates parent directories, so one call can place a file several levels deep.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QString sysBlock() const { return root.path(); }

    QTemporaryDir root;
};

// Writes `text` into an IDENTIFY text field as a drive does: two characters per word, the first in the high byte.
void putIdentifyText(QByteArray &identify, int offset, int length, const QByteArray &text)
{
    // Pads with spaces to length, then stores each pair of characters swapped: "AB" becomes 'B' at
    // offset + i and 'A' right after. All callers pass even lengths, as padded.at(i + 1) requires.
    const QByteArray padded = text.leftJustified(length, ' ');
    for (int i = 0; i < length; i += 2) {
        identify[offset + i] = padded.at(i + 1);
        identify[offset + i + 1] = padded.at(i);
    }
}

// The ATA Information page the kernel's translation answers for a laptop disk whose model is longer than 16
// characters: the 60-byte header, then the disk's IDENTIFY block with a valid integrity word.
QByteArray laptopDiskInformationPage()
{
    QByteArray page(AtaInformationPageLength, '\0');
    page[1] = char(AtaInformationPage);
    page[2] = char(0x02); // page length 568
    page[3] = char(0x38);
    page.replace(8, 8, "linux   ");
    page.replace(16, 16, "libata          ");
    page[56] = char(0xEC); // IDENTIFY DEVICE filled the block
    QByteArray identify(512, '\0');
    identify[0] = char(0x40);
    putIdentifyText(identify, 20, 20, "       BM1K-3R77Q014");
    putIdentifyText(identify, 46, 8, "LT02A1B3");
    putIdentifyText(identify, 54, 40, "Brightmoor BM-1000LT 1TB");
    identify[510] = char(0xA5);
    // Sums bytes 0 to 510 and sets byte 511 so that the total of all 512 bytes wraps to zero
    // modulo 256. A sum of 0x37 gives 0xC9. A sum of zero gives 0x100, which narrows to 0.
    quint8 sum = 0;
    for (int i = 0; i < 511; ++i)
        sum = quint8(sum + quint8(identify.at(i)));
    identify[511] = char(quint8(0x100 - sum));
    page.replace(AtaInformationIdentifyOffset, 512, identify);
    return page;
}

} // namespace

TEST_F(SysBlockTree, ListsWholeDisksInNaturalOrder)
{
    // Only the sd, vd, nvme and mmcblk names survive; the loop, dm, zram, md, sr, ram, fd and nbd
    // devices are left out.
    for (const char *name : { "sdaa", "nvme10n1", "loop0", "sdb", "dm-0", "nvme2n1", "sdz", "zram0", "md127", "sr0",
             "ram1", "fd0", "nbd3", "sda", "nvme0n1", "vdb", "vda", "mmcblk0" })
        addDisk(QString::fromLatin1(name));
    // Families come in alphabetical order. Numbers compare as numbers, so nvme2n1 comes before
    // nvme10n1. Letter suffixes compare by length first, so sdz comes before sdaa.
    EXPECT_EQ(linuxWholeDiskNames(sysBlock()),
        (QStringList { "mmcblk0", "nvme0n1", "nvme2n1", "nvme10n1", "sda", "sdb", "sdz", "sdaa", "vda", "vdb" }));
}

TEST(DiskNameOrder, LetterSuffixesCountLikeTheKernel)
{
    QStringList names = { "sdab", "sdba", "sdaa", "sdz", "sda", "sdzz", "sdaaa", "hdb", "hda", "xvda", "nvme1n2",
        "nvme1n10", "nvme1n1", "nvme0n1" };
    // Letter suffixes count in base 26 without a zero: a is 1, z is 26 and aa is 27. So sdz
    // precedes sdaa and sdzz precedes sdaaa. Numbers inside names compare numerically, so nvme1n2
    // comes before nvme1n10.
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
    // A disk without a removable file counts as not removable.
    EXPECT_FALSE(linuxDiskRemovable(sysBlock(), "sdc"));
}

TEST_F(SysBlockTree, AtaDiskTakesItsWholeTextsFromTheKernelsIdentify)
{
    // The translation's INQUIRY texts: vendor "ATA", the model cut to 16, the firmware to its last 4 characters.
    write("sda/device/vendor", "ATA     \n");
    write("sda/device/model", "Brightmoor BM-10\n");
    write("sda/device/rev", "A1B3\n");
    // The 4-byte VPD header announces 0x14, that is 20, bytes: seven spaces followed by the
    // 13-character serial, which comes back trimmed.
    write("sda/device/vpd_pg80", QByteArray::fromHex("00800014") + "       BM1K-3R77Q014");
    const QByteArray page = laptopDiskInformationPage();
    QByteArray otherCommand = page;
    otherCommand[56] = char(0xA1); // a packet device's IDENTIFY
    QByteArray badChecksum = page;
    // Changing one byte of the IDENTIFY block breaks the zero sum that laptopDiskInformationPage
    // set up.
    badChecksum[AtaInformationIdentifyOffset + 100] = char(0x01);
    QByteArray otherPage = page;
    // Byte 1 now names a different page than the Information page.
    otherPage[1] = char(0x80);

    struct Case {
        const char *what;
        QByteArray sysfsPage; // empty: no vpd_pg89 file
        QByteArray inquiredPage; // empty: the INQUIRY fails
        bool whole; // the whole IDENTIFY texts, else the kernel's cut ones
    };
    const Case cases[] = {
        { "page in sysfs", page, {}, true },
        { "page by INQUIRY only", {}, page, true },
        { "no page at all", {}, {}, false },
        { "page cut short", page.left(571), {}, false },
        { "another page", otherPage, {}, false },
        { "packet device", otherCommand, {}, false },
        { "damaged block", badChecksum, {}, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(sysBlock() + QStringLiteral("/sda/device/vpd_pg89"));
        if (!c.sysfsPage.isEmpty())
            write("sda/device/vpd_pg89", c.sysfsPage);
        int inquiries = 0;
        // The callback counts how often the descriptor asks for the page by INQUIRY.
        const StorageDescriptor descriptor = linuxDiskDescriptor(sysBlock(), "sda", [&] {
            ++inquiries;
            return c.inquiredPage;
        });
        // The INQUIRY is made exactly once when vpd_pg89 is missing, and never when the file
        // exists, even if the page in that file is rejected.
        EXPECT_EQ(inquiries, c.sysfsPage.isEmpty() ? 1 : 0);
        // The "ATA" vendor that the translation reports is dropped in every case.
        EXPECT_TRUE(descriptor.vendor.isEmpty());
        EXPECT_EQ(descriptor.product.trimmed(), c.whole ? "Brightmoor BM-1000LT 1TB" : "Brightmoor BM-10");
        EXPECT_EQ(descriptor.revision.trimmed(), c.whole ? "LT02A1B3" : "A1B3");
        // Every case yields the same trimmed serial, since vpd_pg80 carries it whether or not the
        // page is accepted.
        EXPECT_EQ(descriptor.serial, QStringLiteral("BM1K-3R77Q014"));

        // Detection of a disk reached only through the storage query: IDENTIFY is built from these texts.
        DriveRecord drive;
        // The descriptor is applied first, then an IDENTIFY block rebuilt from it. Model and
        // firmware must survive this round trip unchanged, whether whole or cut.
        applyStorageDescriptor(drive, descriptor);
        quint8 identify[512];
        buildIdentifyFromDescriptor(descriptor, identify);
        applyIdentifyBlock(drive, identify);
        EXPECT_EQ(drive.model, c.whole ? "Brightmoor BM-1000LT 1TB" : "Brightmoor BM-10");
        EXPECT_EQ(drive.firmware, c.whole ? "LT02A1B3" : "A1B3");
    }
}

TEST_F(SysBlockTree, AtaInformationPageGivesAMissingSerial)
{
    write("sda/device/vendor", "ATA     \n");
    write("sda/device/model", "Brightmoor BM-10\n");
    write("sda/device/vpd_pg89", laptopDiskInformationPage());
    // There is no serial file or vpd_pg80 here, so the serial can only come from the IDENTIFY
    // block inside vpd_pg89, read without an inquiry callback.
    EXPECT_EQ(linuxDiskDescriptor(sysBlock(), "sda").serial, QStringLiteral("BM1K-3R77Q014"));
}

TEST_F(SysBlockTree, ScsiDiskKeepsItsInquiryTexts)
{
    write("sdb/device/vendor", "SEAGATE \n");
    write("sdb/device/model", "ST4000NM0023    \n");
    write("sdb/device/rev", "0004\n");
    write("sdb/device/serial", "Z1Z0ABCD\n");
    write("sdb/device/vpd_pg80", QByteArray::fromHex("00800004") + "WXYZ");
    const StorageDescriptor descriptor = linuxDiskDescriptor(sysBlock(), "sdb");
    // With a vendor other than ATA, the INQUIRY texts keep their trailing spaces; only the newline
    // is removed.
    EXPECT_EQ(descriptor.vendor, QStringLiteral("SEAGATE "));
    EXPECT_EQ(descriptor.product, QStringLiteral("ST4000NM0023    "));
    EXPECT_EQ(descriptor.revision, QStringLiteral("0004"));
    // The serial file wins over vpd_pg80, whose page holds a different value.
    EXPECT_EQ(descriptor.serial, QStringLiteral("Z1Z0ABCD"));
}

TEST_F(SysBlockTree, NvmeAndVirtioIdentity)
{
    write("nvme0n1/device/model", "QEMU NVMe Ctrl                          \n");
    write("nvme0n1/device/firmware_rev", "7.2.22  \n");
    write("nvme0n1/device/serial", "RIGNVME0GOOD        \n");
    // NVMe texts come from the model, firmware_rev and serial files. Product and revision keep
    // their padding, but the serial is trimmed.
    const StorageDescriptor nvme = linuxDiskDescriptor(sysBlock(), "nvme0n1");
    EXPECT_TRUE(nvme.vendor.isEmpty());
    EXPECT_EQ(nvme.product.trimmed(), QStringLiteral("QEMU NVMe Ctrl"));
    EXPECT_EQ(nvme.revision.trimmed(), QStringLiteral("7.2.22"));
    EXPECT_EQ(nvme.serial, QStringLiteral("RIGNVME0GOOD"));

    write("vda/serial", "vol-0042\n");
    write("vda/device/vendor", "0x1af4\n");
    // For vd disks the serial file sits directly in the disk directory, not under device.
    EXPECT_EQ(linuxDiskDescriptor(sysBlock(), "vda").serial, QStringLiteral("vol-0042"));

    addDisk("sdq");
    // A disk directory without attribute files yields empty texts.
    const StorageDescriptor bare = linuxDiskDescriptor(sysBlock(), "sdq");
    EXPECT_TRUE(bare.product.isEmpty());
    EXPECT_TRUE(bare.serial.isEmpty());
}
