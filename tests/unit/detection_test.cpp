/*
 * Runs drive detection against simulated machine files and checks the drive list and scan threads
 * it produces. Each test builds a JSON list of probes with drive() and identify() and wraps it in
 * a MachineFile. detect() then points an ATA_Smart at simulatedMachineBackends for that file. The
 * cases cover probe gaps, drives left out of the list, how model, serial and ATA version are
 * chosen from descriptor and IDENTIFY data, the order of access methods, the fixed-drive count and
 * a full raw IDENTIFY block.
 */
#include "support/drive_list_test.h"
#include "support/machine_file.h"

#include "platform/machine_backends.h"
#include "service/disk/ata_smart.h"
#include "service/disk/drive_record.h"
#include "service/settings/service_settings.h"
#include "service/scan/scan_tread.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds one probe entry for a 1000204886016-byte disk whose identify texts carry the probe
// number, so drive(2) has model "Model 2", serial "SER2" and firmware "FW2". Keys in extra replace
// the defaults, because QJsonObject::insert overwrites an existing key. Passing "identify" this
// way replaces all three default texts at once.
QJsonObject drive(int probe, const QJsonObject &extra = {})
{
    QJsonObject object { { QStringLiteral("probe"), probe }, { QStringLiteral("sizeBytes"), 1000204886016.0 },
        { QStringLiteral("identify"),
            QJsonObject { { QStringLiteral("model"), QStringLiteral("Model %1").arg(probe) },
                { QStringLiteral("serial"), QStringLiteral("SER%1").arg(probe) },
                { QStringLiteral("firmware"), QStringLiteral("FW%1").arg(probe) } } } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// Builds an identify object with a fixed firmware "FW" and words 80 and 81 given as hex strings,
// for tests that set the version words and the raw model and serial.
QJsonObject identify(const QString &model, const QString &serial, const QString &word80, const QString &word81)
{
    return { { QStringLiteral("model"), model }, { QStringLiteral("serial"), serial },
        { QStringLiteral("firmware"), QStringLiteral("FW") }, { QStringLiteral("word80"), word80 },
        { QStringLiteral("word81"), word81 } };
}

class Detection : public DriveListTest {
protected:
    QVector<DriveRecord> detect(const MachineFile &machine)
    {
        ATA_Smart access(simulatedMachineBackends(machine.path()));
        // Cleared first so that scanThreadList() holds only the threads made by this detection.
        clearScanThreads();
        access.detectDrives();
        return driveList();
    }
};

} // namespace

// Probes 0 and 2 land at list positions 0 and 1. deviceNumber keeps the probe number, while the
// scan thread's driveIndex is the list position and its devicePath matches the drive's path.
TEST_F(Detection, ProbeGapsKeepDeviceNumbers)
{
    MachineFile machine({ drive(0), drive(2) });
    const QVector<DriveRecord> drives = detect(machine);
    ASSERT_EQ(drives.size(), 2);
    EXPECT_EQ(drives.at(0).deviceNumber, 0);
    EXPECT_EQ(drives.at(1).deviceNumber, 2);
    EXPECT_EQ(drives.at(1).model, QStringLiteral("Model 2"));
    ASSERT_EQ(scanThreadList().size(), 2);
    EXPECT_EQ(scanThreadList().at(1)->driveIndex, 1);
    EXPECT_EQ(scanThreadList().at(1)->devicePath, drives.at(1).path);
}

// Only probe 5 survives. A removable drive, one that cannot be opened and ones whose geometry,
// length or device-number query fails are each left out. The survivor starts its scan at
// 1000204886016 / 512 − 1 = 1953525167, the disk's last sector, and has smartState -1 and
// healthStatus 3 before any SMART read.
TEST_F(Detection, SkipsDrivesThatCannotBeListed)
{
    MachineFile machine({ drive(0, { { QStringLiteral("removable"), true } }),
        drive(1, { { QStringLiteral("opens"), false } }),
        drive(2, { { QStringLiteral("failingQueries"), QJsonArray { QStringLiteral("geometry") } } }),
        drive(3, { { QStringLiteral("failingQueries"), QJsonArray { QStringLiteral("length") } } }),
        drive(4, { { QStringLiteral("failingQueries"), QJsonArray { QStringLiteral("deviceNumber") } } }), drive(5) });
    const QVector<DriveRecord> drives = detect(machine);
    ASSERT_EQ(drives.size(), 1);
    EXPECT_EQ(drives.at(0).deviceNumber, 5);
    EXPECT_EQ(drives.at(0).mediaType, 12);
    EXPECT_EQ(drives.at(0).sizeBytes, 1000204886016ull);
    EXPECT_EQ(drives.at(0).bytesPerSector, 512u);
    EXPECT_EQ(drives.at(0).healthStatus, 3);
    EXPECT_EQ(drives.at(0).smartState, -1);
    EXPECT_EQ(drives.at(0).scanCurrentSector, 1000204886016ull / 512 - 1);
}

// Drive 0 joins vendor and trimmed product with one space into "ACME Disk 1", and its trimmed
// IDENTIFY serial wins over the descriptor's. Drive 1 has no vendor, which leaves just the trimmed
// product, and its all-blank IDENTIFY serial falls back to the descriptor serial. Drive 2 has no
// descriptor, so model and firmware come from IDENTIFY, and a word 80 of 0xFFFF gives ataMajor -1.
// The same word 80 yields 5 with one word 81 and 6 with the other, and only the first gets a
// version text.
TEST_F(Detection, IdentityRules)
{
    const QJsonObject acme { { QStringLiteral("vendor"), QStringLiteral("ACME") },
        { QStringLiteral("product"), QStringLiteral("  Disk 1  ") },
        { QStringLiteral("serial"), QStringLiteral("DESC-SERIAL") } };
    const QJsonObject noVendor { { QStringLiteral("product"), QStringLiteral(" Disk 1 ") },
        { QStringLiteral("serial"), QStringLiteral("DESC-SERIAL") } };
    MachineFile machine({
        drive(0,
            { { QStringLiteral("descriptor"), acme },
                { QStringLiteral("identify"),
                    identify(QStringLiteral("ATA MODEL"), QStringLiteral("  PADDED  "), QStringLiteral("0x007E"),
                        QStringLiteral("0x0015")) } }),
        drive(1,
            { { QStringLiteral("descriptor"), noVendor },
                { QStringLiteral("identify"),
                    identify(QStringLiteral("ATA MODEL"), QStringLiteral("    "), QStringLiteral("0x007E"),
                        QStringLiteral("0x001D")) } }),
        drive(2,
            { { QStringLiteral("identify"),
                identify(QStringLiteral("Plain SATA"), QStringLiteral("S2"), QStringLiteral("0xFFFF"),
                    QStringLiteral("0x0015")) } }),
    });
    const QVector<DriveRecord> drives = detect(machine);
    ASSERT_EQ(drives.size(), 3);
    EXPECT_EQ(drives.at(0).model, QStringLiteral("ACME Disk 1"));
    EXPECT_EQ(drives.at(0).serial, QStringLiteral("PADDED"));
    EXPECT_EQ(drives.at(0).ataMajor, 5);
    EXPECT_EQ(drives.at(0).ataVersionText, QStringLiteral("ATA/ATAPI-5 T13 1321D revision 1"));
    EXPECT_EQ(drives.at(1).model, QStringLiteral("Disk 1"));
    EXPECT_EQ(drives.at(1).serial, QStringLiteral("DESC-SERIAL"));
    EXPECT_EQ(drives.at(1).ataMajor, 6);
    EXPECT_EQ(drives.at(1).ataVersionText, QString());
    EXPECT_EQ(drives.at(2).model, QStringLiteral("Plain SATA"));
    EXPECT_EQ(drives.at(2).firmware, QStringLiteral("FW"));
    EXPECT_EQ(drives.at(2).ataMajor, -1);
}

// The methods array lists the access methods a probe answers to. Drive 0 answers 1 and 2 and gets
// 1, so the lowest is tried first. Drive 2 answers only 3 and takes model and firmware from the
// descriptor's product and revision. Drive 3 answers none and its descriptor query fails, yet it
// stays listed with accessMethod -1, ataMajor 0 and an empty model.
TEST_F(Detection, AccessMethodsAreTriedInOrder)
{
    const QJsonObject nvme { { QStringLiteral("product"), QStringLiteral("Kestrel NX3") },
        { QStringLiteral("revision"), QStringLiteral("3B2Q") } };
    MachineFile machine({ drive(0, { { QStringLiteral("methods"), QJsonArray { 1, 2 } } }),
        drive(1, { { QStringLiteral("methods"), QJsonArray { 2 } } }),
        drive(2, { { QStringLiteral("methods"), QJsonArray { 3 } }, { QStringLiteral("descriptor"), nvme } }),
        drive(3,
            { { QStringLiteral("methods"), QJsonArray {} },
                { QStringLiteral("failingQueries"), QJsonArray { QStringLiteral("descriptor") } } }) });
    const QVector<DriveRecord> drives = detect(machine);
    ASSERT_EQ(drives.size(), 4);
    EXPECT_EQ(drives.at(0).accessMethod, 1);
    EXPECT_EQ(drives.at(1).accessMethod, 2);
    EXPECT_EQ(drives.at(2).accessMethod, 3);
    EXPECT_EQ(drives.at(2).model, QStringLiteral("Kestrel NX3"));
    EXPECT_EQ(drives.at(2).firmware, QStringLiteral("3B2Q"));
    EXPECT_EQ(drives.at(2).ataMajor, 3);
    EXPECT_EQ(drives.at(3).accessMethod, -1);
    EXPECT_EQ(drives.at(3).ataMajor, 0);
    EXPECT_EQ(drives.at(3).model, QString());
}

// With 27 probes numbered 0 to 26, countFixedDrives() reports 26, covering probes 0 to 25, while
// detectDrives() still lists all 27.
TEST_F(Detection, FixedDriveCountStopsAtProbe25)
{
    QJsonArray drives;
    for (int probe = 0; probe < 27; ++probe)
        drives.append(drive(probe));
    MachineFile machine(drives);
    ATA_Smart access(simulatedMachineBackends(machine.path()));
    EXPECT_EQ(access.countFixedDrives(), 26);
    access.detectDrives();
    EXPECT_EQ(driveList().size(), 27);
}

TEST_F(Detection, IdentifyFromAWholeBlock)
{
    // IDENTIFY of a 500 GB SATA disk as such drives return it: texts high byte first, ATA/ATAPI-7
    // in word 80, minor code 0x001E, the integrity word 255.
    QByteArray block(512, '\0');
    // Stores a word little-endian with its low byte at offset 2·word, so putWord(80, 0x00FE)
    // writes 0xFE at byte 160 and 0x00 at byte 161.
    auto putWord = [&block](int word, quint16 value) {
        block[word * 2] = static_cast<char>(value & 0xFF);
        block[word * 2 + 1] = static_cast<char>(value >> 8);
    };
    // Writes ATA text with each byte pair swapped by i ^ 1 and pads it with spaces. Writing "AB"
    // at offset 54 puts 'B' at byte 54 and 'A' at byte 55, so the first character is its word's
    // high byte. Byte offsets 20, 46 and 54 are words 10, 23 and 27, the serial, firmware and
    // model fields.
    auto putText = [&block](int offset, int length, const QByteArray &text) {
        for (int i = 0; i < length; ++i)
            block[offset + (i ^ 1)] = i < text.size() ? text.at(i) : ' ';
    };
    putWord(0, 0x0040);
    putWord(1, 16383);
    putWord(3, 16);
    putWord(6, 63);
    // The leading spaces must be trimmed by detection to give the serial "5QM3XK2L".
    putText(20, 20, "     5QM3XK2L");
    putText(46, 8, "3.AAE");
    putText(54, 40, "Brightmoor BM-500AS");
    putWord(49, 0x2F00);
    putWord(60, 0xFFFF);
    putWord(61, 0x0FFF);
    putWord(80, 0x00FE);
    putWord(81, 0x001E);
    putWord(82, 0x346B);
    putWord(85, 0x3469);
    // The sum starts at 0xA5, the low byte of word 255 written below. After adding bytes 0 to 509,
    // storing −sum as the high byte makes all 512 bytes add to zero modulo 256.
    quint8 sum = 0xA5;
    for (int i = 0; i < 510; ++i)
        sum += static_cast<quint8>(block.at(i));
    putWord(255, static_cast<quint16>(0x00A5 | static_cast<quint8>(-sum) << 8));
    // The block is given as one hex string instead of separate fields, so detection has to decode
    // the raw layout itself.
    MachineFile machine({ drive(0,
        { { QStringLiteral("identify"),
            QJsonObject { { QStringLiteral("hex"), QString::fromLatin1(block.toHex()) } } } }) });
    const QVector<DriveRecord> drives = detect(machine);
    ASSERT_EQ(drives.size(), 1);
    EXPECT_EQ(drives.at(0).model, QStringLiteral("Brightmoor BM-500AS"));
    EXPECT_EQ(drives.at(0).serial, QStringLiteral("5QM3XK2L"));
    EXPECT_EQ(drives.at(0).firmware, QStringLiteral("3.AAE"));
    EXPECT_EQ(drives.at(0).ataMajor, 7);
    EXPECT_EQ(drives.at(0).ataVersionText, QStringLiteral("ATA/ATAPI-7 T13 1532D revision 0"));
}
