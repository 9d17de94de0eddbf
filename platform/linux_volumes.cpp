// This machine's volumes: sysfs for the block devices, libblkid for the file systems,
// mountinfo for the mount points and statvfs for size and free space.
#include "platform/linux_volumes.h"

#include "platform/linux_block_devices.h"
#include "platform/linux_volume_layout.h"

#include <QFile>
#include <QFileInfo>
#include <blkid/blkid.h>
#include <sys/statvfs.h>

namespace {
// Empty when the probe result has no such tag or the lookup fails.
QString probeValue(blkid_probe probe, const char *name)
{
    const char *data = nullptr;
    size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &data, &length) != 0 || !data)
        return {};
    return QString::fromUtf8(data).trimmed();
}

// Reads the superblock; a device the process may not open simply has no signature.
FileSystemSignature probeSuperblock(const QString &devicePath)
{
    FileSystemSignature signature;
    blkid_probe probe = blkid_new_probe_from_filename(QFile::encodeName(devicePath).constData());
    if (!probe)
        return signature;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(
        probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_USAGE | BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID);
    // Only superblocks are searched; partition tables are not probed.
    blkid_probe_enable_partitions(probe, 0);
    // Any result other than 0 (nothing found, an ambiguous result or an error) leaves every field
    // of the signature empty.
    if (blkid_do_safeprobe(probe) == 0) {
        signature.type = probeValue(probe, "TYPE");
        signature.usage = probeValue(probe, "USAGE");
        signature.label = probeValue(probe, "LABEL");
        signature.uuid = probeValue(probe, "UUID");
    }
    blkid_free_probe(probe);
    return signature;
}

bool fileSystemSpace(const QString &mountPoint, quint64 &totalBytes, quint64 &freeBytes)
{
    struct statvfs info { };
    if (statvfs(QFile::encodeName(mountPoint).constData(), &info) != 0)
        return false;
    // Byte counts are block counts times the fragment size; f_bfree includes blocks reserved for
    // root. Example: 1000 blocks of 4096 bytes gives 4096000.
    totalBytes = quint64(info.f_blocks) * info.f_frsize;
    freeBytes = quint64(info.f_bfree) * info.f_frsize;
    return true;
}

QVector<MountEntry> currentMounts()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QVector<MountEntry> mounts = parseMountInfo(file.readAll());
    // "/dev/mapper/vg-root" and "/dev/disk/by-uuid/..." name the kernel device they link to.
    for (MountEntry &mount : mounts) {
        // Only sources naming a path under /dev are resolved; sources such as "tmpfs" stay as
        // written.
        if (!mount.source.startsWith(QLatin1String("/dev/")))
            continue;
        // canonicalFilePath follows every link and is empty when the path does not exist, so an
        // unresolvable source keeps its text; a resolved one compares equal to a candidate's
        // "/dev/dm-0".
        const QString target = QFileInfo(mount.source).canonicalFilePath();
        if (!target.isEmpty())
            mount.source = target;
    }
    return mounts;
}

class LinuxVolumeSource final : public VolumeSource {
public:
    // Every call reads sysfs, mountinfo, superblocks and free space afresh; nothing is kept
    // between calls.
    QVector<PlatformVolume> listVolumes() const override
    {
        const QString sysBlock = QStringLiteral("/sys/block");
        return assembleVolumes(listVolumeCandidates(sysBlock, linuxWholeDiskNames(sysBlock)), currentMounts(),
            probeSuperblock, fileSystemSpace);
    }
};
} // namespace

std::shared_ptr<const VolumeSource> createLinuxVolumeSource()
{
    return std::make_shared<LinuxVolumeSource>();
}
