// Which block devices may hold a volume, and how candidates, file-system signatures and the
// mount table combine into the platform's volume list. Pure over a sysfs directory and
// injected probes, so it is tested on a made-up tree.
#pragma once

#include "platform/linux_mountinfo.h"
#include "platform/volume_source.h"

#include <QStringList>
#include <functional>

struct VolumeCandidate {
    QString name; // kernel name: "sda1", "vda", "dm-0", "md0p1"
    QString devicePath; // "/dev/" + name
    QString majorMinor; // from sysfs "dev", "8:1"
    qint32 deviceNumber = -1; // probe number of the one disk underneath; -1 for none or several
    bool fixed = true; // no disk underneath is removable
};

// Block devices that may carry a file system, in enumeration order: for each disk of wholeDisks
// (probe order) that holds a medium, its partitions by number, or the disk itself when it has
// none; then the device-mapper ("dm-*") and md ("md*") devices of sysBlock in natural order,
// likewise. A stacked device is traced through its "slaves" down to whole disks: resting on
// exactly one disk of wholeDisks it takes that disk's probe number, otherwise -1.
QVector<VolumeCandidate> listVolumeCandidates(const QString &sysBlock, const QStringList &wholeDisks);

// What a superblock probe found on a device; empty type when nothing could be read.
struct FileSystemSignature {
    QString type; // "ext4", "vfat", "LVM2_member", ...
    QString usage; // "filesystem", "raid", "crypto", "other"
    QString label;
    QString uuid;
};

using FileSystemProber = std::function<FileSystemSignature(const QString &devicePath)>;
// Size and all free bytes of the file system mounted at mountPoint; false when it cannot be asked.
using SpaceQuery = std::function<bool(const QString &mountPoint, quint64 &totalBytes, quint64 &freeBytes)>;

// The first eight hexadecimal digits of a UUID or serial text ("ABCD-1234", "0a1b2c3d-...") as
// a number; false when the text has fewer than eight.
bool serialFromUuid(const QString &uuid, quint32 &serial);

// A candidate is a volume when its signature is a file system, or when it is mounted (its
// type then comes from the mount table). Its mount point is the first in sorted order among
// the mounts of its device (matched by major:minor or by the source's device path), where
// mounts of the file system's root come before bind mounts of its directories.
QVector<PlatformVolume> assembleVolumes(const QVector<VolumeCandidate> &candidates, const QVector<MountEntry> &mounts,
    const FileSystemProber &probe, const SpaceQuery &space);
