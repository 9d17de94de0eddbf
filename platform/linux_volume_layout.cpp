// Finds volume candidates in sysfs and combines them with signatures and mounts.
#include "platform/linux_volume_layout.h"

#include "platform/linux_block_devices.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>

namespace {
// Stacks deeper than this are treated as unknown rather than followed (and cycles end here).
const int maxStackDepth = 16;

// Returns the file's text with surrounding whitespace removed, or an empty string when the file
// cannot be opened, so a missing sysfs attribute reads as "" and its toInt() is 0.
QString readSysText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Index of a sysfs block directory, built once in the constructor: the top-level devices, each
// device's partitions and each partition's parent. Later queries read these maps and go back to
// sysfs only for slaves and single attributes.
class SysBlockTree {
public:
    explicit SysBlockTree(const QString &sysBlock)
        : m_sysBlock(sysBlock)
    {
        // A subdirectory counts as a partition only when it holds a "partition" file, so entries
        // such as "queue" or "holders" are left out.
        const QStringList devices = QDir(sysBlock).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &device : devices) {
            QStringList parts;
            for (const QString &sub :
                QDir(sysBlock + QLatin1Char('/') + device).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (QFile::exists(partitionDir(device, sub) + QStringLiteral("/partition")))
                    parts << sub;
            // Orders partitions by the number in their "partition" file, so sda2 precedes sda10;
            // equal numbers (both unreadable read as 0) fall back to diskNameLess.
            std::sort(parts.begin(), parts.end(), [&](const QString &a, const QString &b) {
                const int x = readSysText(partitionDir(device, a) + QStringLiteral("/partition")).toInt();
                const int y = readSysText(partitionDir(device, b) + QStringLiteral("/partition")).toInt();
                return x != y ? x < y : diskNameLess(a, b);
            });
            for (const QString &part : parts)
                m_parentOf.insert(part, device);
            m_partitions.insert(device, parts);
        }
        m_devices = devices;
    }

    QStringList devices() const { return m_devices; }
    QStringList partitions(const QString &device) const { return m_partitions.value(device); }

    // A partition's directory sits under its parent (sysBlock/sda/sda1), a top-level device's
    // directly under sysBlock; a name the tree does not know is treated as top-level.
    QString sysDir(const QString &name) const
    {
        const QString parent = m_parentOf.value(name);
        return parent.isEmpty() ? m_sysBlock + QLatin1Char('/') + name : partitionDir(parent, name);
    }

    // The whole disks at the bottom of a device's stack ("dm-0" on "sda2" and "sdb1" → sda, sdb).
    void collectDisks(const QString &name, int depth, QSet<QString> &disks) const
    {
        // A partition is resolved to its whole device first, so "sda2" reads the slaves of sda;
        // the listing filters admit directory, file and system entries so that no kind of slave
        // entry is dropped.
        const QString device = m_parentOf.value(name, name);
        const QStringList slaves = QDir(m_sysBlock + QLatin1Char('/') + device + QStringLiteral("/slaves"))
                                       .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Files | QDir::System);
        // A device without slaves is a bottom disk; at the depth limit the current device is
        // recorded instead of recursing further, which also ends a cycle.
        if (slaves.isEmpty() || depth >= maxStackDepth) {
            disks.insert(device);
            return;
        }
        for (const QString &slave : slaves)
            collectDisks(slave, depth + 1, disks);
    }

    bool removable(const QString &disk) const { return linuxDiskRemovable(m_sysBlock, disk); }

private:
    QString partitionDir(const QString &device, const QString &part) const
    {
        return m_sysBlock + QLatin1Char('/') + device + QLatin1Char('/') + part;
    }

    QString m_sysBlock;
    QStringList m_devices;
    QHash<QString, QStringList> m_partitions;
    QHash<QString, QString> m_parentOf;
};

// Adds one candidate per partition of `device`, or one for the device itself when it has no
// partitions, tracing each down to its whole disks.
void appendCandidates(
    const SysBlockTree &tree, const QString &device, const QStringList &wholeDisks, QVector<VolumeCandidate> &out)
{
    // A reader without a medium has size 0 and nothing to probe.
    if (readSysText(tree.sysDir(device) + QStringLiteral("/size")) == QLatin1String("0"))
        return;
    QStringList names = tree.partitions(device);
    if (names.isEmpty())
        names << device;
    for (const QString &name : names) {
        QSet<QString> disks;
        tree.collectDisks(name, 0, disks);
        VolumeCandidate candidate;
        candidate.name = name;
        candidate.devicePath = QStringLiteral("/dev/") + name;
        candidate.majorMinor = readSysText(tree.sysDir(name) + QStringLiteral("/dev"));
        // The probe number is taken only when the stack rests on exactly one disk; indexOf gives
        // -1 when that disk is not in wholeDisks. Example: dm-0 on sda2 and sdb1 yields {sda,
        // sdb}, size 2, so deviceNumber stays -1.
        if (disks.size() == 1)
            candidate.deviceNumber = wholeDisks.indexOf(*disks.begin());
        // fixed starts true and any removable disk underneath clears it; the set is never empty,
        // because collectDisks inserts at least one device on every path.
        for (const QString &disk : disks)
            candidate.fixed = candidate.fixed && !tree.removable(disk);
        out << candidate;
    }
}

// Mounts of the whole file system come before bind mounts of one of its directories; among
// equals, sorted order of the mount point decides.
bool mountsBefore(const MountEntry &a, const MountEntry &b)
{
    // A root of "/" means the mount shows the file system from its own top directory.
    const bool aWhole = a.root == QLatin1String("/");
    const bool bWhole = b.root == QLatin1String("/");
    // Example: (root "/data", point "/a") and (root "/", point "/mnt/b") pick the second because
    // it is whole; two whole mounts at "/home" and "/boot" pick "/boot".
    return aWhole != bWhole ? aWhole : a.mountPoint < b.mountPoint;
}

bool isStackedDevice(const QString &name)
{
    return name.startsWith(QLatin1String("dm-")) || name.startsWith(QLatin1String("md"));
}
} // namespace

// Whole disks keep the caller's probe order. Stacked names in wholeDisks are skipped here because
// the second pass takes every stacked device from the tree, which would otherwise list them twice.
QVector<VolumeCandidate> listVolumeCandidates(const QString &sysBlock, const QStringList &wholeDisks)
{
    const SysBlockTree tree(sysBlock);
    QVector<VolumeCandidate> candidates;
    for (const QString &disk : wholeDisks)
        if (!isStackedDevice(disk))
            appendCandidates(tree, disk, wholeDisks, candidates);
    QStringList stacked;
    for (const QString &device : tree.devices())
        if (isStackedDevice(device))
            stacked << device;
    std::sort(stacked.begin(), stacked.end(), diskNameLess);
    for (const QString &device : stacked)
        appendCandidates(tree, device, wholeDisks, candidates);
    return candidates;
}

// Collects hex digits in order, skipping separators, and stops at eight. Example: "ABCD-1234-..."
// gives "ABCD1234", which is 0xABCD1234; fewer than eight digits yields serial 0 and false.
bool serialFromUuid(const QString &uuid, quint32 &serial)
{
    QString digits;
    for (const QChar c : uuid) {
        if (digits.size() == 8)
            break;
        if (QStringLiteral("0123456789abcdefABCDEF").contains(c))
            digits += c;
    }
    bool ok = digits.size() == 8;
    serial = ok ? digits.toUInt(&ok, 16) : 0;
    return ok;
}

QVector<PlatformVolume> assembleVolumes(const QVector<VolumeCandidate> &candidates, const QVector<MountEntry> &mounts,
    const FileSystemProber &probe, const SpaceQuery &space)
{
    QVector<PlatformVolume> volumes;
    for (const VolumeCandidate &candidate : candidates) {
        // Keeps whichever matching mount mountsBefore ranks first. A major:minor match is tried
        // only when the candidate has one, so an empty value never matches entries that also lack
        // it.
        const MountEntry *mount = nullptr;
        for (const MountEntry &entry : mounts) {
            const bool sameDevice = (!candidate.majorMinor.isEmpty() && entry.majorMinor == candidate.majorMinor)
                || entry.source == candidate.devicePath;
            if (sameDevice && (!mount || mountsBefore(entry, *mount)))
                mount = &entry;
        }
        const FileSystemSignature signature = probe(candidate.devicePath);
        // A type whose usage is "raid", "crypto" or "other" (e.g. LVM2_member) is not a file
        // system; a type with no usage reported is accepted.
        const bool hasFileSystem = !signature.type.isEmpty()
            && (signature.usage.isEmpty() || signature.usage == QLatin1String("filesystem"));
        if (!hasFileSystem && !mount)
            continue;

        PlatformVolume volume;
        volume.name = candidate.devicePath;
        volume.fixed = candidate.fixed;
        volume.deviceNumber = candidate.deviceNumber;
        volume.infoKnown = true;
        if (hasFileSystem) {
            volume.fileSystem = signature.type;
            volume.label = signature.label;
            volume.serialKnown = serialFromUuid(signature.uuid, volume.serial);
        } else {
            // Mounted, but the device itself could not be read: the mount table still names the type.
            volume.fileSystem = mount->fileSystem;
            volume.serialKnown = false;
        }
        if (mount) {
            volume.mountPoint = mount->mountPoint;
            volume.spaceKnown = space(mount->mountPoint, volume.totalBytes, volume.freeBytes);
            // Both sizes are zeroed so that a failed query leaves no partly written values behind.
            if (!volume.spaceKnown)
                volume.totalBytes = volume.freeBytes = 0;
        }
        volumes << volume;
    }
    return volumes;
}
