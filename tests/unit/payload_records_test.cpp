/*
 * Checks the text records built from drives, attributes and volumes: fields are joined by "~;",
 * records by "]~[", and lists are empty or "0" when there is nothing to list. recordText keeps
 * these separators out of text fields by mapping their characters to look-alikes. readDrive builds
 * one fully read drive with two attributes and one volume, and fields splits a record back into
 * its fields. fixedVolumeRecords is checked for a volume that has no mount point.
 */
#include "service/disk/payload_records.h"
#include "service/disk/volume_scan.h"

#include <gtest/gtest.h>

namespace {
AttributeRecord attribute(qint32 id, qint32 value, qint64 raw, qint32 worst, qint32 threshold, qint32 flags)
{
    AttributeRecord a;
    a.id = id;
    a.value = value;
    a.raw = raw;
    a.worst = worst;
    a.threshold = threshold;
    a.flags = flags;
    // Advisory is set when flag bit 0 is clear, and performance when bit 2 is set. So 0x22 gives
    // advisory 1 and performance 0, and 0x33 gives advisory 0 and performance 0.
    a.advisory = (flags & 1) ? 0 : 1;
    a.performance = (flags & 4) ? 1 : 0;
    return a;
}

DriveRecord readDrive()
{
    DriveRecord d;
    d.deviceNumber = 0;
    d.model = QStringLiteral("TW Disk 1000");
    d.serial = QStringLiteral("S123");
    d.firmware = QStringLiteral("FW01");
    d.sizeBytes = 1000204886016ULL;
    d.ataMajor = 8;
    d.ataVersionText = QStringLiteral("ATA8-ACS");
    d.smartState = 1;
    d.cylinders = 121601;
    d.tracksPerCylinder = 255;
    d.sectorsPerTrack = 63;
    d.bytesPerSector = 512;
    d.offlineStatus = 130;
    d.offlineCapability = 91;
    d.smartCapability = 3;
    d.attributeCount = 2;
    d.powerOnUnitFinal = true;
    d.powerOnUnit = 1;
    d.powerOnRaw = 12345;
    d.powerOnRawAtRead = 12340;
    d.temperaturePresent = true;
    d.temperature = 38;
    d.healthStatus = HealthOk;
    d.healthPercent = 97;
    // Flags 0x22 and 0x33 are 34 and 51 in decimal, the values that appear in the attribute list
    // below.
    d.attributes = { attribute(194, 100, 38, 95, 0, 0x22), attribute(5, 100, 0, 100, 36, 0x33) };
    VolumeRecord v;
    v.root = QStringLiteral("/");
    v.label = QStringLiteral("root");
    v.fileSystem = QStringLiteral("ext4");
    v.serialText = QStringLiteral("0A1B-2C3D");
    v.volumeDevice = 0;
    v.totalBytes = 5000;
    v.freeBytes = 1200;
    d.volumes = { v };
    return d;
}

QStringList fields(const QString &record)
{
    return record.split(QStringLiteral("~;"));
}
} // namespace

TEST(PayloadRecords, NoDrivesGiveZeroForEveryList)
{
    // An empty drive list gives "0" for every list, while drives with nothing to list give an
    // empty string (below).
    EXPECT_EQ(allDeviceRecords({}), QStringLiteral("0"));
    EXPECT_EQ(allSmartRecords({}), QStringLiteral("0"));
    EXPECT_EQ(allVolumeRecords({}), QStringLiteral("0"));
}

TEST(PayloadRecords, DrivesWithoutAttributesOrVolumesGiveEmptyLists)
{
    const QVector<DriveRecord> drives(2);
    EXPECT_EQ(allSmartRecords(drives), QString());
    EXPECT_EQ(allVolumeRecords(drives), QString());
    // Default drives still produce one device record each, so two drives give two records.
    EXPECT_EQ(allDeviceRecords(drives).split(QStringLiteral("]~[")).size(), 2);
}

TEST(PayloadRecords, FullRecordsOfAReadDrive)
{
    const DriveRecord d = readDrive();
    EXPECT_EQ(deviceRecord(d),
        QStringLiteral("TW Disk 1000~;S123~;FW01~;1000204886016~;8~;ATA8-ACS~;1~;121601~;255~;63~;"
                       "512~;130~;91~;3~;2~;1~;1~;1~;12345~;12340~;1~;38~;1~;97~;1"));
    // Inside the braces, each attribute is id~advisory~performance~value~raw~worst~threshold, with
    // attributes separated by ";".
    EXPECT_EQ(smartRecord(d), QStringLiteral("{194~1~0~100~38~95~0;5~0~0~100~0~100~36}"));
    // The value record pairs each id with its current value only.
    EXPECT_EQ(attributeValueRecord(d), QStringLiteral("{194~;100;5~;100}"));
    EXPECT_EQ(volumeRecord(d.volumes.at(0)), QStringLiteral("/~;root~;ext4~;0A1B-2C3D~;5000~;1200"));
}

TEST(PayloadRecords, AttributeListSkipsADriveWithoutAttributes)
{
    const QVector<DriveRecord> drives { DriveRecord(), readDrive() };
    // Each attribute record starts with its drive's index, 1 here because drive 0 has no
    // attributes, followed by the id and the flags in decimal.
    EXPECT_EQ(allSmartRecords(drives),
        QStringLiteral("1~;194~;34~;1~;0~;0~;100~;38~;95~;0]~[1~;5~;51~;0~;0~;0~;100~;0~;100~;36"));
}

TEST(PayloadRecords, VolumeListCarriesTheDriveIndex)
{
    // Drive 0 has no volumes, so the two records carry indexes 1 and 2; the index is the drive's
    // position, not a count of listed drives.
    const QVector<DriveRecord> drives { DriveRecord(), readDrive(), readDrive() };
    const QStringList records = allVolumeRecords(drives).split(QStringLiteral("]~["));
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records.at(0), QStringLiteral("1~;/~;root~;ext4~;0A1B-2C3D~;5000~;1200"));
    EXPECT_EQ(fields(records.at(1)).size(), 7);
    EXPECT_EQ(fields(records.at(1)).at(0), QStringLiteral("2"));
}

TEST(PayloadRecords, NeverReadDrive)
{
    const DriveRecord never;
    // A never-read drive still gives all 25 fields: smartState -1 at index 6, health 3 at index 22
    // and percent 0 at index 23.
    const QStringList f = fields(deviceRecord(never));
    ASSERT_EQ(f.size(), 25);
    EXPECT_EQ(f.at(6), QStringLiteral("-1"));
    EXPECT_EQ(f.at(22), QStringLiteral("3"));
    EXPECT_EQ(f.at(23), QStringLiteral("0"));
    EXPECT_EQ(smartRecord(never), QStringLiteral("{}"));
    EXPECT_EQ(attributeValueRecord(never), QStringLiteral("{}"));
}

TEST(PayloadRecords, TemperatureFields)
{
    const QStringList f = fields(deviceRecord(readDrive()));
    ASSERT_EQ(f.size(), 25);
    EXPECT_EQ(f.at(20), QStringLiteral("1"));
    EXPECT_EQ(f.at(21), QStringLiteral("38"));
}

TEST(PayloadRecords, VolumeWithoutMountPointShowsNumberedRoot)
{
    PlatformVolume unmounted;
    unmounted.name = QStringLiteral("/dev/sda2");
    const QVector<VolumeRecord> records = fixedVolumeRecords({ unmounted });
    ASSERT_EQ(records.size(), 1);
    // With no mount point, the root becomes a numbered "1:\", the file system becomes "Unknown",
    // and label, serial and sizes are empty or 0.
    EXPECT_EQ(volumeRecord(records.at(0)), QStringLiteral("1:\\~;~;Unknown~;~;0~;0"));
}

TEST(PayloadRecords, SeparatorsInsideTextsKeepRecordsWhole)
{
    DriveRecord d = readDrive();
    d.model = QStringLiteral("Disk~;Model %3");
    d.serial = QStringLiteral("A]~[B");
    d.firmware = QStringLiteral("{1;2}");
    d.ataVersionText = QStringLiteral("x]![y~");
    d.volumes[0].label = QStringLiteral("a~;b]~[c");
    d.volumes[0].fileSystem = QStringLiteral("{fs}");
    d.volumes[0].root = QStringLiteral("/mnt/we;ird");
    const QVector<DriveRecord> drives { d, readDrive() };

    const QStringList devices = allDeviceRecords(drives).split(QStringLiteral("]~["));
    ASSERT_EQ(devices.size(), 2);
    const QStringList f = fields(devices.at(0));
    ASSERT_EQ(f.size(), 25);
    // Each separator character is replaced on its own: ~ to -, ; to comma, ] and } to ), [ and {
    // to (. "%3" passes through unchanged.
    EXPECT_EQ(f.mid(0, 3), (QStringList { "Disk-,Model %3", "A)-(B", "(1,2)" }));
    EXPECT_EQ(f.at(5), QStringLiteral("x)!(y-"));

    const QStringList volumes = allVolumeRecords(drives).split(QStringLiteral("]~["));
    ASSERT_EQ(volumes.size(), 2);
    EXPECT_EQ(
        fields(volumes.at(0)), (QStringList { "0", "/mnt/we,ird", "a-,b)-(c", "(fs)", "0A1B-2C3D", "5000", "1200" }));
}

TEST(PayloadRecords, RecordTextMapping)
{
    const QVector<QPair<QString, QString>> cases = {
        { "plain text 1.0", "plain text 1.0" },
        { "1:\\", "1:\\" },
        { "~;", "-," },
        { "]~[", ")-(" },
        { "]![", ")!(" },
        { "{a~b;c}", "(a-b,c)" },
        { "a\nb\tc", "a b c" },
        { "Grüße", "Grüße" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(recordText(c.first), c.second) << c.first.toStdString();
}
