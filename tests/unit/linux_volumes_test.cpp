/*
 * Tests the Linux volume layer in three stages. parseMountInfo turns mountinfo lines into
 * MountEntry records. listVolumeCandidates walks a sysfs tree into partitions, whole disks and
 * stacked devices, each tied to a disk number. assembleVolumes joins candidates with mounts, a
 * file system probe and a space query. The probe and space query are passed in as lambdas, so
 * assembly runs without real devices. The last test compares this machine's mounted volumes
 * against df.
 */
#include "platform/linux_volume_layout.h"
#include "platform/linux_volumes.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// A made-up /sys/block: "path=content" writes a file, a path ending in "/" makes a directory.
void buildTree(const QString &root, const QStringList &entries)
{
    // Any entry without '=' becomes a directory, trailing slash or not. File contents get a
    // newline appended, as sysfs attribute files have.
    for (const QString &entry : entries) {
        const int eq = entry.indexOf('=');
        const QString path = root + '/' + (eq < 0 ? entry : entry.left(eq));
        if (eq < 0) {
            ASSERT_TRUE(QDir().mkpath(path));
            continue;
        }
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(entry.mid(eq + 1).toUtf8() + '\n');
    }
}

// fixed keeps VolumeCandidate's default value.
VolumeCandidate candidate(const QString &name, const QString &majorMinor, qint32 device = 0)
{
    VolumeCandidate c;
    c.name = name;
    c.devicePath = "/dev/" + name;
    c.majorMinor = majorMinor;
    c.deviceNumber = device;
    return c;
}
} // namespace

TEST(LinuxMountInfo, ParsesFieldsAndUndoesEscapes)
{
    // The fields after the optional ones, which end at "-", are the file system type and the
    // source. The proc line stops before its source.
    const QByteArray text = "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                            "40 28 8:2 / /mnt/my\\040disk rw master:3 shared:4 - vfat /dev/sda2 rw\n"
                            "41 28 8:3 /sub /srv/a\\011b\\134c rw - btrfs /dev/disk\\040x rw\n"
                            "garbage line\n"
                            "42 28 0:5 / /proc rw - proc\n"
                            "\n";
    // The garbage line, the proc line without a source and the empty line are all dropped, which
    // leaves three entries.
    const QVector<MountEntry> mounts = parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 3);
    EXPECT_EQ(mounts[0].majorMinor, "8:1");
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].fileSystem, "ext4");
    EXPECT_EQ(mounts[0].source, "/dev/sda1");
    // \040 is the octal escape for a space, \011 for a tab and \134 for a backslash.
    EXPECT_EQ(mounts[1].mountPoint, "/mnt/my disk");
    EXPECT_EQ(mounts[1].fileSystem, "vfat");
    EXPECT_EQ(mounts[2].root, "/sub");
    EXPECT_EQ(mounts[2].mountPoint, "/srv/a\tb\\c");
    EXPECT_EQ(mounts[2].source, "/dev/disk x");
}

TEST(LinuxMountInfo, UnescapeLeavesIncompleteEscapes)
{
    // An escape needs three octal digits, so the trailing "\04" is kept as written. In "\89", 8
    // and 9 are not octal digits, so it stays too.
    EXPECT_EQ(unescapeMountField("a\\04"), QByteArray("a\\04"));
    EXPECT_EQ(unescapeMountField("\\0401\\89"), QByteArray(" 1\\89"));
    // Escapes are restored as raw bytes, so an escaped UTF-8 sequence comes back as the original
    // UTF-8.
    EXPECT_EQ(unescapeMountField("/d\\303\\251j\\303\\240"), QByteArray("/d\xc3\xa9j\xc3\xa0"));
}

TEST(LinuxVolumeLayout, CandidatesFromSysfs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    buildTree(dir.path(),
        {
            "sda/dev=8:0",
            "sda/removable=0",
            "sda/sda1/partition=1",
            "sda/sda1/dev=8:1",
            "sda/sda10/partition=10",
            "sda/sda10/dev=8:10",
            "sda/sda2/partition=2",
            "sda/sda2/dev=8:2",
            "sda/holders/",
            "sdb/dev=8:16",
            "sdb/removable=1",
            "sdb/sdb1/partition=1",
            "sdb/sdb1/dev=8:17",
            "vdc/dev=254:32",
            "vdc/removable=0",
            "sdd/dev=8:48",
            "sdd/removable=0",
            "sdd/sdd1/partition=1",
            "sdd/sdd1/dev=8:49",
            "dm-0/dev=253:0",
            "dm-0/slaves/sda2/",
            "dm-10/dev=253:10",
            "dm-10/slaves/sdb1/",
            "dm-2/dev=253:2",
            "dm-2/slaves/dm-0/",
            "md0/dev=9:0",
            "md0/slaves/sdd1/",
            "md0/slaves/sda10/",
            "md0/md0p1/partition=1",
            "md0/md0p1/dev=259:0",
            "sde/dev=8:64",
            "sde/size=0",
            "loop0/dev=7:0",
            "loop0/removable=0",
        });
    // The list fixes the device numbers: sda 0, sdb 1, vdc 2, sdd 3 and sde 4. loop0 is not
    // listed, so it is not scanned as a disk.
    const QVector<VolumeCandidate> candidates = listVolumeCandidates(dir.path(), { "sda", "sdb", "vdc", "sdd", "sde" });

    struct Expected {
        const char *name;
        const char *majorMinor;
        qint32 device;
        bool fixed;
    };
    // Partitions come per disk in partition-number order, so sda10 follows sda2 although its name
    // sorts first. vdc has no partitions and stands for itself; sde has size 0 and is left out.
    // Device-mapper entries follow in numeric order and take the disk number and fixed flag of
    // their slaves through chains: dm-2 sits on dm-0, which sits on sda2. md0 spans sdd and sda,
    // so its partition md0p1 gets -1, and md0 itself is not listed.
    const Expected expected[] = {
        { "sda1", "8:1", 0, true },
        { "sda2", "8:2", 0, true },
        { "sda10", "8:10", 0, true },
        { "sdb1", "8:17", 1, false },
        { "vdc", "254:32", 2, true },
        { "sdd1", "8:49", 3, true },
        { "dm-0", "253:0", 0, true },
        { "dm-2", "253:2", 0, true },
        { "dm-10", "253:10", 1, false },
        { "md0p1", "259:0", -1, true },
    };
    ASSERT_EQ(candidates.size(), int(std::size(expected)));
    for (int i = 0; i < candidates.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(candidates[i].name, expected[i].name);
        EXPECT_EQ(candidates[i].devicePath, QStringLiteral("/dev/") + expected[i].name);
        EXPECT_EQ(candidates[i].majorMinor, expected[i].majorMinor);
        EXPECT_EQ(candidates[i].deviceNumber, expected[i].device);
        EXPECT_EQ(candidates[i].fixed, expected[i].fixed);
    }
}

TEST(LinuxVolumeLayout, SerialFromUuid)
{
    const QVector<QPair<QString, qint64>> cases = {
        { "0a1b2c3d-4e5f-6789-abcd-ef0123456789", 0x0A1B2C3D },
        { "ABCD-1234", 0xABCD1234 },
        { "0123456789ABCDEF", 0x01234567 },
        { "1234", -1 },
        { "", -1 },
    };
    for (const auto &c : cases) {
        quint32 serial = 99;
        EXPECT_EQ(serialFromUuid(c.first, serial), c.second >= 0) << c.first.toStdString();
        // serial is compared only when the conversion succeeds.
        if (c.second >= 0)
            EXPECT_EQ(serial, quint32(c.second)) << c.first.toStdString();
    }
}

TEST(LinuxVolumeLayout, AssemblesVolumesFromSignaturesAndMounts)
{
    // sda1 has three mounts: two of its root and one of /sub at /aaa. sda4's mount carries 0:45
    // rather than 8:4, so it can only be matched by its source path.
    const QVector<MountEntry> mounts = parseMountInfo("30 1 8:1 / /srv/data rw - ext4 /dev/sda1 rw\n"
                                                      "31 1 8:1 / /mnt/a\\040b rw - ext4 /dev/sda1 rw\n"
                                                      "34 1 8:1 /sub /aaa rw - ext4 /dev/sda1 rw\n"
                                                      "32 1 0:45 / /home rw - xfs /dev/sda4 rw\n"
                                                      "33 1 8:6 / /broken rw - ext4 /dev/sda6 rw\n");
    QHash<QString, FileSystemSignature> signatures;
    signatures["/dev/sda1"] = { "ext4", "filesystem", "data", "0a1b2c3d-0000-0000-0000-000000000000" };
    // sda2's signature has usage raid, and it is absent from the result.
    signatures["/dev/sda2"] = { "LVM2_member", "raid", QString(), "xyz" };
    signatures["/dev/sda3"] = { "vfat", "filesystem", "EFI", "ABCD-1234" };
    signatures["/dev/sda6"] = { "ext4", "filesystem", QString(), QString() };
    QStringList spaceAsked;
    // Paths not in the hash get a default-constructed signature.
    const auto probe = [&](const QString &path) { return signatures.value(path); };
    const auto space = [&](const QString &mountPoint, quint64 &total, quint64 &free) {
        spaceAsked << mountPoint;
        total = 1000;
        free = 250;
        // Reports failure for /broken, so that volume must come out without known space.
        return mountPoint != "/broken";
    };
    QVector<VolumeCandidate> candidates;
    for (int n = 1; n <= 6; ++n)
        candidates << candidate(QStringLiteral("sda%1").arg(n), QStringLiteral("8:%1").arg(n));
    // sda3 becomes removable, and sda4 loses its major:minor, so sda4 can only be matched to its
    // mount by path.
    candidates[2].fixed = false;
    candidates[3].majorMinor.clear();

    const QVector<PlatformVolume> volumes = assembleVolumes(candidates, mounts, probe, space);
    ASSERT_EQ(volumes.size(), 4); // sda2 holds no file system, sda5 is unreadable and unmounted

    EXPECT_EQ(volumes[0].name, "/dev/sda1");
    EXPECT_EQ(volumes[0].mountPoint, "/mnt/a b"); // first mount of its root in sorted order, not the bind mount
    EXPECT_TRUE(volumes[0].spaceKnown);
    EXPECT_EQ(volumes[0].totalBytes, 1000u);
    EXPECT_EQ(volumes[0].freeBytes, 250u);
    EXPECT_EQ(volumes[0].label, "data");
    // The serial is the first eight hex digits of the UUID.
    EXPECT_EQ(volumes[0].serial, 0x0A1B2C3Du);
    EXPECT_TRUE(volumes[0].serialKnown);

    EXPECT_EQ(volumes[1].name, "/dev/sda3"); // not mounted
    EXPECT_TRUE(volumes[1].mountPoint.isEmpty());
    EXPECT_FALSE(volumes[1].spaceKnown);
    EXPECT_FALSE(volumes[1].fixed);
    EXPECT_EQ(volumes[1].fileSystem, "vfat");
    EXPECT_EQ(volumes[1].serial, 0xABCD1234u);

    EXPECT_EQ(volumes[2].name, "/dev/sda4"); // unreadable, found by the mount's source path
    EXPECT_EQ(volumes[2].mountPoint, "/home");
    EXPECT_TRUE(volumes[2].infoKnown);
    EXPECT_EQ(volumes[2].fileSystem, "xfs");
    EXPECT_FALSE(volumes[2].serialKnown);

    EXPECT_EQ(volumes[3].mountPoint, "/broken");
    EXPECT_FALSE(volumes[3].spaceKnown);
    EXPECT_EQ(volumes[3].totalBytes, 0u);
    EXPECT_FALSE(volumes[3].serialKnown);

    // Space is asked once per mounted volume and only for the chosen mount point. /srv/data, /aaa
    // and the unmounted sda3 are never queried.
    EXPECT_EQ(spaceAsked, (QStringList { "/mnt/a b", "/home", "/broken" }));
}

// The mounted file systems this machine reports must agree with df.
TEST(LinuxVolumes, MountedSpaceAgreesWithDf)
{
    int checked = 0;
    // Only volumes whose space is known are compared with df.
    for (const PlatformVolume &volume : createLinuxVolumeSource()->listVolumes()) {
        if (!volume.spaceKnown)
            continue;
        QProcess df;
        // -B1 makes df report bytes. Free space is derived as size minus used, not read from an
        // avail column.
        df.start("df", { "-B1", "--output=size,used", volume.mountPoint });
        ASSERT_TRUE(df.waitForFinished(30000));
        // Expects a header line and one data line.
        const QStringList lines = QString::fromUtf8(df.readAllStandardOutput()).split('\n', QString::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << volume.mountPoint.toStdString();
        const QStringList numbers = lines[1].split(' ', QString::SkipEmptyParts);
        ASSERT_EQ(numbers.size(), 2);
        const quint64 size = numbers[0].toULongLong();
        const quint64 free = size - numbers[1].toULongLong();
        SCOPED_TRACE(volume.mountPoint.toStdString());
        EXPECT_EQ(volume.totalBytes, size);
        // Other processes write between the two readings; allow 1% of the size.
        const quint64 diff = volume.freeBytes > free ? volume.freeBytes - free : free - volume.freeBytes;
        EXPECT_LE(diff, size / 100);
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no mounted volume on this machine";
}
