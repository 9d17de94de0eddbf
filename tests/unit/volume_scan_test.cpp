/*
 * Tests how platform volumes become volume records and attach to drives. fixedVolumeRecords
 * converts a list and drops non-fixed volumes. scanVolumes takes its volumes from a VolumeSource,
 * rebuilds the shared volumeList, and gives each drive the volumes with its device number.
 * ListedVolumes serves a fixed list in place of the platform, and the helpers build minimal
 * volumes and drives.
 */
#include "service/disk/volume_scan.h"

#include <gtest/gtest.h>

namespace {
class ListedVolumes final : public VolumeSource {
public:
    explicit ListedVolumes(QVector<PlatformVolume> volumes)
        : m_volumes(std::move(volumes))
    {
    }
    QVector<PlatformVolume> listVolumes() const override { return m_volumes; }

private:
    QVector<PlatformVolume> m_volumes;
};

// Volumes are fixed unless told otherwise; the space and information fields keep their defaults.
PlatformVolume volume(const QString &name, const QString &mountPoint, qint32 device, bool fixed = true)
{
    PlatformVolume v;
    v.name = name;
    v.mountPoint = mountPoint;
    v.deviceNumber = device;
    v.fixed = fixed;
    return v;
}

DriveRecord drive(qint32 deviceNumber)
{
    DriveRecord d;
    d.deviceNumber = deviceNumber;
    return d;
}

QStringList names(const QVector<VolumeRecord> &volumes)
{
    QStringList out;
    for (const VolumeRecord &v : volumes)
        out << v.volumeName;
    return out;
}
} // namespace

TEST(VolumeScan, SerialText)
{
    // The 32-bit serial is written as eight upper-case hex digits with a dash after the fourth.
    const QVector<QPair<quint32, QString>> cases = { { 0x0A1B2C3Du, "0A1B-2C3D" }, { 0u, "0000-0000" },
        { 0xFFFFFFFFu, "FFFF-FFFF" }, { 0xabcdef01u, "ABCD-EF01" } };
    for (const auto &c : cases)
        EXPECT_EQ(volumeSerialText(c.first), c.second);
}

TEST(VolumeScan, RecordsTakeMountPointsOrNumberedRootsAndSkipRemovables)
{
    PlatformVolume known = volume("/dev/sda1", "/", 0);
    known.spaceKnown = true;
    known.totalBytes = 1000;
    known.freeBytes = 400;
    known.infoKnown = true;
    known.label = "root";
    known.fileSystem = "ext4";
    known.serial = 0x0A1B2C3D;
    PlatformVolume noSerial = volume("/dev/sda3", QString(), 0);
    noSerial.infoKnown = true;
    noSerial.fileSystem = "xfs";
    noSerial.serialKnown = false;

    const QVector<VolumeRecord> records = fixedVolumeRecords(
        { known, volume("/dev/sda2", QString(), 0), volume("/dev/sdb1", QString(), 1, false), noSerial });
    // The removable sdb1 is dropped, and the other volumes keep their order.
    ASSERT_EQ(names(records), (QStringList { "/dev/sda1", "/dev/sda2", "/dev/sda3" }));

    EXPECT_EQ(records[0].root, "/");
    EXPECT_EQ(records[0].label, "root");
    EXPECT_EQ(records[0].fileSystem, "ext4");
    EXPECT_EQ(records[0].serialText, "0A1B-2C3D");
    EXPECT_EQ(records[0].totalBytes, 1000u);
    EXPECT_EQ(records[0].freeBytes, 400u);

    // A volume without a mount point gets a numbered root such as 1:\. Without volume information,
    // the file system reads Unknown, the serial is empty and the size is 0.
    EXPECT_EQ(records[1].root, "1:\\");
    EXPECT_EQ(records[1].fileSystem, "Unknown");
    EXPECT_EQ(records[1].serialText, QString());
    EXPECT_EQ(records[1].totalBytes, 0u);

    EXPECT_EQ(records[2].root, "2:\\");
    EXPECT_EQ(records[2].fileSystem, "xfs");
    // Known information with an unknown serial keeps the file system but leaves the serial empty.
    EXPECT_EQ(records[2].serialText, QString());
}

TEST(VolumeScan, AttachesByDeviceNumber)
{
    // The placeholder record is replaced by the scan, not kept.
    volumeList() = { VolumeRecord() };
    QVector<DriveRecord> drives { drive(3), drive(0), drive(0) };
    const ListedVolumes source({ volume("/dev/sdd1", "/data", 3), volume("/dev/sda1", "/", 0),
        volume("/dev/md0", "/raid", -1), volume("/dev/sdd2", QString(), 3), volume("/dev/sdz1", QString(), 7) });
    scanVolumes(source, drives);

    // Every listed volume enters volumeList, including md0 with device -1 and sdz1, whose number 7
    // belongs to no drive.
    EXPECT_EQ(names(volumeList()), (QStringList { "/dev/sdd1", "/dev/sda1", "/dev/md0", "/dev/sdd2", "/dev/sdz1" }));
    EXPECT_EQ(names(drives[0].volumes), (QStringList { "/dev/sdd1", "/dev/sdd2" }));
    EXPECT_EQ(names(drives[1].volumes), (QStringList { "/dev/sda1" }));
    EXPECT_TRUE(drives[2].volumes.isEmpty()); // only the first drive of a device number
    // sdd2 has no mount point, so it gets a numbered root.
    EXPECT_EQ(drives[0].volumes[1].root, "1:\\");
}

TEST(VolumeScan, UnknownDeviceNeverMatchesADriveWithoutNumber)
{
    QVector<DriveRecord> drives { DriveRecord() };
    // A volume with device -1 is not attached to a drive built with default values.
    scanVolumes(ListedVolumes({ volume("/dev/md0", "/raid", -1) }), drives);
    EXPECT_TRUE(drives[0].volumes.isEmpty());
}

TEST(VolumeScan, NoDrivesStillRebuildsTheList)
{
    volumeList().clear();
    QVector<DriveRecord> drives;
    scanVolumes(ListedVolumes({ volume("/dev/sda1", "/", 0) }), drives);
    // With no drives at all, the volume list is still rebuilt.
    EXPECT_EQ(names(volumeList()), (QStringList { "/dev/sda1" }));
    EXPECT_TRUE(drives.isEmpty());
}
