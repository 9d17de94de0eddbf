// The simulated machine backend: description parsing, drive behaviour, volumes, shipped machines.
#include "platform/machine_backends.h"
#include "platform/simulated_machine_description.h"
#include "service/disk/ata_commands.h"
#include "service/disk/identify_data.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The service's own command blocks, so the simulated drive is asked exactly what detection asks.
AtaRegisters identifyCommand()
{
    return identifyDeviceRegisters();
}

// Selects the subcommand through features: these tests use 0xD0 for the data block, 0xD1 for the
// thresholds block and 0xDA for the status check.
AtaRegisters smartCommand(quint8 features)
{
    AtaRegisters registers = smartReadDataRegisters();
    registers.features = features;
    return registers;
}

quint16 wordAt(const quint8 *block, int word)
{
    return identifyWord(block, word);
}

// Sum of the block's bytes modulo 256. Blocks built from fields are expected to give 0.
int byteSum(const quint8 *block)
{
    int sum = 0;
    for (int i = 0; i < AtaBlockSize; ++i)
        sum += block[i];
    return sum % 256;
}

// Each test gets a temporary directory and backends bound to machine.json inside it before that
// file exists. describe() writes the file afterwards, which works because the backends read it at
// each open and listing.
class SimulatedMachineBackend : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("machine.json"));
        m_backends = simulatedMachineBackends(m_path);
    }

    void describe(const QByteArray &json)
    {
        QFile file(m_path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }

    // Resolves the probe to a path first, and returns null without calling openDrive when the
    // description has no such probe.
    std::unique_ptr<DriveHandle> open(int probe) const
    {
        const QString path = m_backends.drives->drivePath(probe);
        return path.isEmpty() ? nullptr : m_backends.drives->openDrive(path);
    }

    // Reads one block through method 0; the block stays all 0xEE when nothing came back.
    QByteArray readBlock(DriveHandle &drive, AtaRegisters registers, bool *ok = nullptr)
    {
        QByteArray block(AtaBlockSize, char(0xEE));
        // ok also needs the command register to read back 0x50, the value a successful IDENTIFY
        // leaves there in IdentifyFromFields. Refused commands set bit 0 there instead.
        const bool delivered = drive.ataPassThrough16(registers, reinterpret_cast<quint8 *>(block.data()), 512);
        if (ok)
            *ok = delivered && registers.command == 0x50;
        return block;
    }

    QTemporaryDir m_dir;
    QString m_path;
    MachineBackends m_backends;
};

TEST_F(SimulatedMachineBackend, DescriptionIsReadAfreshAtEveryOpenAndListing)
{
    describe(R"({"drives": [{"probe": 0, "smart": {"attributes": [{"id": 194, "raw": 34}]}}],
                 "volumes": [{"name": "/dev/sda1", "mountPoint": "/"}]})");
    auto before = open(0);
    ASSERT_NE(before, nullptr);
    // Probe 1 is absent from the first description and appears in the second. The one volume is
    // gone once the rewritten description has no volumes key.
    EXPECT_TRUE(m_backends.drives->drivePath(1).isEmpty());
    EXPECT_EQ(m_backends.volumes->listVolumes().size(), 1);

    describe(R"({"drives": [{"probe": 0, "smart": {"attributes": [{"id": 194, "raw": 51}]}}, {"probe": 1}]})");
    auto after = open(0);
    ASSERT_NE(after, nullptr);
    // Offset 2 is the first attribute entry after the two-byte revision, and its sixth byte is the
    // lowest raw byte, so this reads attribute 194's raw count.
    EXPECT_EQ(quint8(readBlock(*after, smartCommand(0xD0)).at(2 + 5)), 51);
    // A handle keeps what the drive said when it was opened.
    EXPECT_EQ(quint8(readBlock(*before, smartCommand(0xD0)).at(2 + 5)), 34);
    EXPECT_EQ(m_backends.drives->drivePath(1), QStringLiteral("/dev/sdb"));
    EXPECT_TRUE(m_backends.volumes->listVolumes().isEmpty());
}

TEST_F(SimulatedMachineBackend, ProbeGapsNamesAndDefaultGeometry)
{
    describe(R"({"drives": [{"probe": 0, "sizeBytes": 1000204886016},
                            {"probe": 2, "name": "nvme0n1", "deviceNumber": 7,
                             "geometry": {"cylinders": 100, "heads": 16, "sectorsPerTrack": 32, "bytesPerSector": 4096}},
                            {"probe": 27}]})");
    // Without a name, a probe takes sd plus letters counted like spreadsheet columns, so 27 gives
    // sdab after sdz and sdaa. Probe 2's name replaces that, and probe 1 is a gap with no path.
    EXPECT_EQ(m_backends.drives->drivePath(0), QStringLiteral("/dev/sda"));
    EXPECT_TRUE(m_backends.drives->drivePath(1).isEmpty());
    EXPECT_EQ(m_backends.drives->drivePath(2), QStringLiteral("/dev/nvme0n1"));
    EXPECT_EQ(m_backends.drives->drivePath(27), QStringLiteral("/dev/sdab"));

    auto first = open(0);
    DriveGeometry geometry;
    quint64 bytes = 0;
    qint32 number = -1;
    ASSERT_TRUE(first->queryGeometry(geometry));
    EXPECT_EQ(geometry.mediaType, FixedMedia);
    // Without a geometry the drive reports 255 heads, 63 sectors per track and 512 bytes per
    // sector. Its cylinder count is 1000204886016 / (255 × 63 × 512) ≈ 121601.3, rounded down to
    // 121601.
    EXPECT_EQ(geometry.tracksPerCylinder, 255u);
    EXPECT_EQ(geometry.sectorsPerTrack, 63u);
    EXPECT_EQ(geometry.bytesPerSector, 512u);
    EXPECT_EQ(geometry.cylinders, 121601);
    ASSERT_TRUE(first->queryLength(bytes));
    EXPECT_EQ(bytes, 1000204886016ull);
    ASSERT_TRUE(first->queryDeviceNumber(number));
    // The first drive has no deviceNumber and reports 0.
    EXPECT_EQ(number, 0);

    auto second = open(2);
    ASSERT_TRUE(second->queryLength(bytes));
    // With a geometry, the length is the product of its four fields, and deviceNumber sets the
    // reported number.
    EXPECT_EQ(bytes, 100ull * 16 * 32 * 4096);
    ASSERT_TRUE(second->queryDeviceNumber(number));
    EXPECT_EQ(number, 7);
}

TEST_F(SimulatedMachineBackend, RemovableUnopenableAndFailingQueries)
{
    describe(R"({"drives": [{"probe": 0, "removable": true}, {"probe": 1, "opens": false},
                            {"probe": 2, "failingQueries": ["geometry", "descriptor"]}]})");
    DriveGeometry geometry;
    ASSERT_TRUE(open(0)->queryGeometry(geometry));
    EXPECT_EQ(geometry.mediaType, RemovableMedia);

    // opens false keeps the drive listed but makes opening fail, the same result as a path no
    // probe owns.
    EXPECT_FALSE(m_backends.drives->drivePath(1).isEmpty());
    EXPECT_EQ(open(1), nullptr);
    EXPECT_EQ(m_backends.drives->openDrive(QStringLiteral("/dev/sdz")), nullptr);

    auto third = open(2);
    StorageDescriptor descriptor;
    quint64 bytes = 0;
    // failingQueries fails only the named queries; length still answers.
    EXPECT_FALSE(third->queryGeometry(geometry));
    EXPECT_FALSE(third->queryStorageDescriptor(descriptor));
    EXPECT_TRUE(third->queryLength(bytes));
}

TEST_F(SimulatedMachineBackend, OnlyListedAccessMethodsAnswer)
{
    struct Case {
        const char *methods;
        bool answers[4];
    };
    // Method indices map in order to ataPassThrough16, driveCommand, ataPassThrough12 and
    // predictFailure. A drive answers only through the methods it lists, and an empty list answers
    // none.
    const Case cases[] = { { "[0]", { true, false, false, false } }, { "[1, 2]", { false, true, true, false } },
        { "[3]", { false, false, false, true } }, { "[]", { false, false, false, false } } };
    for (const Case &c : cases) {
        describe(QByteArray(R"({"drives": [{"probe": 0, "methods": )") + c.methods + "}]}");
        auto drive = open(0);
        ASSERT_NE(drive, nullptr);
        quint8 block[AtaBlockSize];
        AtaRegisters registers = identifyCommand();
        EXPECT_EQ(drive->ataPassThrough16(registers, block, 512), c.answers[0]) << c.methods;
        // Registers are rebuilt before each call because a command writes its answer back into
        // them.
        registers = identifyCommand();
        EXPECT_EQ(drive->driveCommand(registers, 0, block, 512), c.answers[1]) << c.methods;
        registers = identifyCommand();
        EXPECT_EQ(drive->ataPassThrough12(registers, block, 512), c.answers[2]) << c.methods;
        // predictFailure counts as answering when it returns 0 or more.
        EXPECT_EQ(drive->predictFailure(block) >= 0, c.answers[3]) << c.methods;
    }
}

TEST_F(SimulatedMachineBackend, IdentifyFromFields)
{
    // word80 is given as a hex string and word81 as a number; words sets any other word by index,
    // here 217.
    describe(R"({"drives": [{"probe": 0, "sizeBytes": 2000398934016, "methods": [1],
        "identify": {"model": "Brightmoor BM-2000DX", "serial": "  ZX81-0042", "firmware": "CC45",
                     "word80": "0x007E", "word81": 21, "words": {"217": 1}}}]})");
    auto drive = open(0);
    quint8 block[AtaBlockSize];
    AtaRegisters registers = identifyCommand();
    // The device register is set so the test can show the answer keeps it, while command, features
    // and sectorCount are overwritten with the drive's status.
    registers.device = 0xA0;
    ASSERT_TRUE(drive->driveCommand(registers, 0, block, 512));
    EXPECT_EQ(registers.command, 0x50);
    EXPECT_EQ(registers.features, 0);
    EXPECT_EQ(registers.sectorCount, 1);
    EXPECT_EQ(registers.device, 0xA0);

    // Two characters per word, the first in the high byte, padded with spaces.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(block + 54), 6), QByteArray("rBgith"));
    // The serial at byte 20 keeps its two leading spaces and swaps each pair: ZX becomes XZ, 81
    // becomes 18, and the final 2 pairs with a padding space. The model at byte 54 likewise turns
    // Br into rB.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(block + 20), 12), QByteArray("  XZ180-40 2"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(block + 46), 8), QByteArray("CC54    "));
    // Byte 93 is the last byte of the 40-byte model field starting at 54, still padding.
    EXPECT_EQ(block[93], ' ');
    EXPECT_EQ(wordAt(block, 80), 0x007E);
    EXPECT_EQ(wordAt(block, 81), 21);
    EXPECT_EQ(wordAt(block, 217), 1);
    EXPECT_EQ(wordAt(block, 82) & 1, 1); // S.M.A.R.T. supported
    EXPECT_EQ(wordAt(block, 85) & 1, 1); // and enabled
    const quint64 sectors
        = quint64(wordAt(block, 100)) | quint64(wordAt(block, 101)) << 16 | quint64(wordAt(block, 102)) << 32;
    // 2000398934016 bytes / 512 = 3907029168 sectors, spread low word first over words 100 to 102.
    EXPECT_EQ(sectors, 3907029168ull);
    // Byte 510 holds 0xA5, and the byte sum of the whole block is 0.
    EXPECT_EQ(block[510], 0xA5);
    EXPECT_EQ(byteSum(block), 0);
}

TEST_F(SimulatedMachineBackend, IdentifyFromWholeHexBlockIsReturnedAsGiven)
{
    // Byte i is i × 7 modulo 256, a pattern in which any reordering, byte swap or checksum change
    // would show.
    QByteArray expected(AtaBlockSize, '\0');
    for (int i = 0; i < AtaBlockSize; ++i)
        expected[i] = char(i * 7);
    // Hex may be broken into lines with spaces.
    const QByteArray hex = expected.toHex(' ');
    describe(R"({"drives": [{"probe": 0, "identify": {"hex": ")" + hex + R"("}}]})");
    auto drive = open(0);
    ASSERT_NE(drive, nullptr);
    bool ok = false;
    EXPECT_EQ(readBlock(*drive, identifyCommand(), &ok), expected);
    EXPECT_TRUE(ok);
}

TEST_F(SimulatedMachineBackend, SmartDataAndThresholdBlocksFollowTheDriveLayout)
{
    describe(R"({"drives": [{"probe": 0, "smart": {"revision": 10,
        "offlineStatus": "0x84", "offlineCapability": "0x5B", "capability": "0x0103",
        "attributes": [{"id": 5, "flags": "0x0033", "value": 100, "worst": 99, "raw": 2, "threshold": 36},
                       {"id": 194, "flags": "0x0022", "value": 66, "raw": "0x002D00120022"}]}}]})");
    auto drive = open(0);
    bool ok = false;
    const QByteArray data = readBlock(*drive, smartCommand(0xD0), &ok);
    ASSERT_TRUE(ok);
    const auto *d = reinterpret_cast<const quint8 *>(data.constData());
    EXPECT_EQ(wordAt(d, 0), 10);
    // Attribute entries are 12 bytes each from offset 2: id, two-byte little-endian flags, value,
    // worst, six little-endian raw bytes and a zero byte.
    const quint8 first[12] = { 5, 0x33, 0x00, 100, 99, 2, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ(QByteArray(data.constData() + 2, 12), QByteArray(reinterpret_cast<const char *>(first), 12));
    // Attribute 194 gives no worst, so worst repeats value 66, and the raw hex 0x002D00120022 is
    // stored lowest byte first.
    const quint8 second[12] = { 194, 0x22, 0x00, 66, 66, 0x22, 0x00, 0x12, 0x00, 0x2D, 0x00, 0 };
    EXPECT_EQ(QByteArray(data.constData() + 14, 12), QByteArray(reinterpret_cast<const char *>(second), 12));
    EXPECT_EQ(d[26], 0); // the list ends with an entry of id 0
    // Offline status sits at byte 362 and offline capability at 367.
    EXPECT_EQ(d[362], 0x84);
    EXPECT_EQ(d[367], 0x5B);
    EXPECT_EQ(wordAt(d, 184), 0x0103); // bytes 368-369
    EXPECT_EQ(byteSum(d), 0);

    const QByteArray thresholds = readBlock(*drive, smartCommand(0xD1), &ok);
    ASSERT_TRUE(ok);
    const auto *t = reinterpret_cast<const quint8 *>(thresholds.constData());
    EXPECT_EQ(wordAt(t, 0), 10);
    // In the thresholds block each entry holds the id followed by its threshold; 194 has none, so
    // its threshold is 0.
    EXPECT_EQ(t[2], 5);
    EXPECT_EQ(t[3], 36);
    EXPECT_EQ(t[14], 194);
    EXPECT_EQ(t[15], 0);
    EXPECT_EQ(byteSum(t), 0);
}

TEST_F(SimulatedMachineBackend, WholeHexSmartBlocksAndPredictFailure)
{
    const QByteArray data(AtaBlockSize, char(0x11));
    const QByteArray thresholds(AtaBlockSize, char(0x22));
    // Hex blocks replace the generated ones whole. With predictsFailure and method 3,
    // predictFailure returns 1 and fills the buffer with the data block.
    describe(R"({"drives": [{"probe": 0, "methods": [0, 3], "predictsFailure": true,
                 "smart": {"dataHex": ")"
        + data.toHex() + R"(", "thresholdsHex": ")" + thresholds.toHex() + R"("}}]})");
    auto drive = open(0);
    EXPECT_EQ(readBlock(*drive, smartCommand(0xD0)), data);
    EXPECT_EQ(readBlock(*drive, smartCommand(0xD1)), thresholds);
    QByteArray block(AtaBlockSize, '\0');
    EXPECT_EQ(drive->predictFailure(reinterpret_cast<quint8 *>(block.data())), 1);
    EXPECT_EQ(block, data);

    AtaRegisters status = smartCommand(0xDA);
    // The status check carries no data, so it goes with a null buffer and length 0 and answers
    // only in the registers. With predictsFailure set, lbaMid and lbaHigh come back as 0xF4 and
    // 0x2C.
    ASSERT_TRUE(drive->ataPassThrough16(status, nullptr, 0));
    EXPECT_EQ(status.lbaMid, 0xF4);
    EXPECT_EQ(status.lbaHigh, 0x2C);
}

TEST_F(SimulatedMachineBackend, RefusedCommandsReturnTheErrorBitAndNoData)
{
    // Probe 0 has SMART disabled, so it refuses both reads. Probe 1 refuses a SMART read whose
    // lbaHigh was cleared, and the command 0x42.
    describe(R"({"drives": [{"probe": 0, "smart": {"enabled": false}}, {"probe": 1}]})");
    struct Case {
        int probe;
        AtaRegisters registers;
    };
    AtaRegisters unsignedRead = smartCommand(0xD0);
    unsignedRead.lbaHigh = 0;
    AtaRegisters unknown;
    unknown.command = 0x42;
    const Case cases[] = { { 0, smartCommand(0xD0) }, { 0, smartCommand(0xD1) }, { 1, unsignedRead }, { 1, unknown } };
    for (const Case &c : cases) {
        auto drive = open(c.probe);
        AtaRegisters registers = c.registers;
        QByteArray block(AtaBlockSize, char(0xEE));
        // The pass-through itself still reports delivery. The refusal shows only as bit 0 of
        // command and features 0x04, and the buffer keeps its 0xEE fill.
        ASSERT_TRUE(drive->ataPassThrough16(registers, reinterpret_cast<quint8 *>(block.data()), 512));
        EXPECT_EQ(registers.command & 0x01, 0x01);
        EXPECT_EQ(registers.features, 0x04);
        EXPECT_EQ(block, QByteArray(AtaBlockSize, char(0xEE)));
    }
    // A disabled drive says so in IDENTIFY word 85.
    bool ok = false;
    const QByteArray identify = readBlock(*open(0), identifyCommand(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(wordAt(reinterpret_cast<const quint8 *>(identify.constData()), 85) & 1, 0);
}

TEST_F(SimulatedMachineBackend, HangingReaderReturnsAfterCancelFromAnotherThread)
{
    describe(R"({"drives": [{"probe": 0, "hangs": true, "hangSeconds": 600, "methods": [0, 3]},
                            {"probe": 1, "hangs": true, "hangSeconds": 0}]})");
    // Probe 0 hangs its data read for 600 seconds and lists method 3, so predictFailure can be
    // checked after the cancel. Probe 1 hangs for 0 seconds.
    auto drive = open(0);
    // IDENTIFY and thresholds still answer: only the data read hangs.
    bool ok = false;
    readBlock(*drive, identifyCommand(), &ok);
    EXPECT_TRUE(ok);
    readBlock(*drive, smartCommand(0xD1), &ok);
    EXPECT_TRUE(ok);

    bool delivered = true;
    // The data read runs on its own thread so the test thread can call cancel() while it blocks;
    // the read must then return false.
    std::thread reader([&] {
        quint8 block[AtaBlockSize];
        AtaRegisters registers = smartCommand(0xD0);
        delivered = drive->ataPassThrough16(registers, block, 512);
    });
    QThread::msleep(50); // let the reader block first; cancel() works either way
    drive->cancel();
    reader.join();
    EXPECT_FALSE(delivered);
    quint8 block[AtaBlockSize];
    EXPECT_EQ(drive->predictFailure(block), -1); // the cancelled handle gives up at once

    // Without a cancel the command gives up after its bounded time.
    auto bounded = open(1);
    readBlock(*bounded, smartCommand(0xD0), &ok);
    EXPECT_FALSE(ok);
}

TEST_F(SimulatedMachineBackend, SectorReadsHonourUnreadableRangesImageAndDriveEnd)
{
    // Three sectors of bytes from 1 to 251, never zero, so image data can be told apart from the
    // zeros past the image's end.
    QByteArray image(1536, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(1 + i % 251);
    QFile imageFile(m_dir.filePath(QStringLiteral("disk.img")));
    ASSERT_TRUE(imageFile.open(QIODevice::WriteOnly));
    imageFile.write(image);
    imageFile.close();
    // 10240 bytes is 20 sectors, 0..19, of which 6, 7 and 12 fail. Probe 1 names an image file
    // that does not exist.
    describe(R"({"drives": [{"probe": 0, "sizeBytes": 10240, "image": "disk.img",
                             "unreadableSectors": [[6, 7], [12, 12]]},
                            {"probe": 1, "sizeBytes": 4096, "image": "missing.img"}]})");
    auto drive = open(0);
    QByteArray buffer(2048, char(0xEE));
    auto *bytes = reinterpret_cast<quint8 *>(buffer.data());

    ASSERT_TRUE(drive->readSectors(1, bytes, 1024));
    EXPECT_EQ(buffer.left(1024), image.mid(512, 1024));
    // Past the image's end the drive reads zeros.
    ASSERT_TRUE(drive->readSectors(2, bytes, 1024));
    EXPECT_EQ(buffer.left(512), image.mid(1024, 512));
    EXPECT_EQ(buffer.mid(512, 512), QByteArray(512, '\0'));

    struct Case {
        quint64 first;
        int bytes;
        bool readable;
    };
    // A read fails if any of its sectors is unreadable or lies past sector 19. 4..6 touches 6, 19
    // with 1024 bytes runs into sector 20, and 100 bytes is not a whole sector.
    const Case cases[] = { { 3, 1536, true }, { 4, 1536, false }, { 7, 512, false }, { 8, 2048, true },
        { 12, 512, false }, { 19, 512, true }, { 19, 1024, false }, { 20, 512, false }, { 0, 100, false } };
    for (const Case &c : cases)
        EXPECT_EQ(drive->readSectors(c.first, bytes, c.bytes), c.readable) << c.first << " " << c.bytes;

    // A missing image file still gives a readable drive that returns all zeros.
    ASSERT_TRUE(open(1)->readSectors(0, bytes, 2048));
    EXPECT_EQ(buffer, QByteArray(2048, '\0'));
}

TEST_F(SimulatedMachineBackend, VolumesAreListedWithTheirFields)
{
    // The serial string is read as hex with its dash dropped, so 0A1B-2C3D becomes 0x0A1B2C3D,
    // while a number is taken as it is. Without deviceNumber a volume reports -1, and fixed,
    // spaceKnown and infoKnown are true unless set false.
    describe(R"({"volumes": [
        {"name": "/dev/sda1", "mountPoint": "/", "label": "root", "fileSystem": "ext4", "serial": "0A1B-2C3D",
         "totalBytes": 100000, "freeBytes": 40000, "deviceNumber": 0},
        {"name": "/dev/md0", "serial": 255, "fixed": false, "spaceKnown": false, "infoKnown": false}]})");
    const QVector<PlatformVolume> volumes = m_backends.volumes->listVolumes();
    ASSERT_EQ(volumes.size(), 2);
    EXPECT_EQ(volumes[0].name, QStringLiteral("/dev/sda1"));
    EXPECT_EQ(volumes[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(volumes[0].label, QStringLiteral("root"));
    EXPECT_EQ(volumes[0].fileSystem, QStringLiteral("ext4"));
    EXPECT_EQ(volumes[0].serial, 0x0A1B2C3Du);
    EXPECT_EQ(volumes[0].totalBytes, 100000u);
    EXPECT_EQ(volumes[0].freeBytes, 40000u);
    EXPECT_EQ(volumes[0].deviceNumber, 0);
    EXPECT_TRUE(volumes[0].fixed && volumes[0].spaceKnown && volumes[0].infoKnown);
    EXPECT_EQ(volumes[1].serial, 255u);
    EXPECT_EQ(volumes[1].deviceNumber, -1);
    EXPECT_FALSE(volumes[1].fixed || volumes[1].spaceKnown || volumes[1].infoKnown);
}

TEST_F(SimulatedMachineBackend, MalformedDescriptionGivesNoDrivesAndNoVolumes)
{
    const QByteArray volume = R"("volumes": [{"name": "/dev/sda1"}])";
    // Each document has one fault: empty, cut off, not an object, drives not an array, an
    // unrecognised key, no probe, a repeated probe, method 4, a byte value of 256, a two-byte
    // identify block, a range that runs backwards, a hang of 100000 seconds, a geometry with an
    // enormous cylinder count and 65536-byte sectors, and a volume serial that is not hex.
    const QByteArray documents[] = {
        "",
        "{\"drives\": [",
        "[1, 2]",
        "{\"drives\": {}, " + volume + "}",
        "{\"drives\": [{\"probe\": 0, \"hangSecond\": 5}], " + volume + "}",
        "{\"drives\": [{\"name\": \"sda\"}], " + volume + "}",
        "{\"drives\": [{\"probe\": 0}, {\"probe\": 0}], " + volume + "}",
        "{\"drives\": [{\"probe\": 0, \"methods\": [4]}], " + volume + "}",
        "{\"drives\": [{\"probe\": 0, \"smart\": {\"attributes\": [{\"id\": 5, \"value\": 256}]}}]," + volume + "}",
        "{\"drives\": [{\"probe\": 0, \"identify\": {\"hex\": \"00ff\"}}], " + volume + "}",
        "{\"drives\": [{\"probe\": 0, \"unreadableSectors\": [[9, 3]]}], " + volume + "}",
        "{\"drives\": [{\"probe\": 0, \"hangSeconds\": 100000}], " + volume + "}",
        "{\"drives\": [{\"probe\": 0, \"geometry\": {\"cylinders\": \"0x7fffffffffffffff\", "
        "\"bytesPerSector\": 65536}}], " + volume + "}",
        "{\"drives\": [{\"probe\": 0}], \"volumes\": [{\"name\": \"v\", \"serial\": \"xyz\"}]}",
    };
    // One fault anywhere discards the whole description. Even the valid volume entry most
    // documents carry must not be listed, and no probe from 0 to 98 may have a path.
    for (const QByteArray &document : documents) {
        describe(document);
        for (int probe = 0; probe < 99; ++probe)
            EXPECT_TRUE(m_backends.drives->drivePath(probe).isEmpty()) << document.constData();
        EXPECT_EQ(m_backends.drives->openDrive(QStringLiteral("/dev/sda")), nullptr) << document.constData();
        EXPECT_TRUE(m_backends.volumes->listVolumes().isEmpty()) << document.constData();
    }
    // A missing description file gives the same empty result as a malformed one.
    QFile::remove(m_path);
    EXPECT_TRUE(m_backends.drives->drivePath(0).isEmpty());
    EXPECT_TRUE(m_backends.volumes->listVolumes().isEmpty());
}

TEST(ShippedMachines, EveryMachineParsesWithItsDrives)
{
    struct Case {
        const char *file;
        int drives;
    };
    // Every shipped machine file must load. These three must also have exactly the given number of
    // drives and at least one volume.
    const Case cases[] = { { "healthy-desktop.json", 3 }, { "failing-drive.json", 1 }, { "server.json", 8 } };
    const QDir machines(QStringLiteral(TARNWATCH_SOURCE_DIR "/machines"));
    for (const QString &file : machines.entryList({ QStringLiteral("*.json") }, QDir::Files)) {
        SimulatedMachine machine;
        QString error;
        EXPECT_TRUE(loadSimulatedMachine(machines.filePath(file), machine, error))
            << file.toStdString() << ": " << error.toStdString();
    }
    for (const Case &c : cases) {
        SimulatedMachine machine;
        QString error;
        ASSERT_TRUE(loadSimulatedMachine(machines.filePath(QLatin1String(c.file)), machine, error)) << c.file;
        EXPECT_EQ(machine.drives.size(), c.drives) << c.file;
        EXPECT_FALSE(machine.volumes.isEmpty()) << c.file;
    }
}

} // namespace
