// The machine's whole-disk block devices in probe order, and what sysfs says about each.
#pragma once

#include "platform/drive_access.h"

#include <QByteArray>
#include <QStringList>
#include <functional>

// Names under sysBlock (normally /sys/block) without loop, ram, zram, dm-, md, sr, fd and nbd
// devices, sorted in natural order (sda < sdb < sdz < sdaa, nvme0n1 < nvme1n1). Probe number N
// is the N-th entry.
QStringList linuxWholeDiskNames(const QString &sysBlock = QStringLiteral("/sys/block"));

// Natural order of disk names: the family name first, then its number, where a letter suffix
// counts like the kernel counts it (sdz, then sdaa) and digit runs count as numbers.
bool diskNameLess(const QString &left, const QString &right);

// True when sysfs marks the disk's medium removable.
bool linuxDiskRemovable(const QString &sysBlock, const QString &name);

// NVMe namespaces answer NVMe admin commands, not SCSI.
bool isNvmeDiskName(const QString &name);

// The disk's identity texts from sysfs: vendor, model, revision and serial of a SCSI or ATA
// disk (the serial from the unit serial number page when there is no serial attribute),
// model, firmware revision and serial of an NVMe controller, the serial of a virtio disk.
// Vendor, product and revision stay as sysfs pads them; the serial is trimmed.
// A disk behind the kernel's SCSI-to-ATA translation (vendor "ATA") has its model cut to 16
// characters and its firmware to the last 4 there: its vendor is left empty and product,
// revision (and a missing serial) come from its own IDENTIFY block in the ATA Information
// page, read from sysfs (`device/vpd_pg89`) or, where sysfs gives none, from
// `inquireAtaInformation` (an INQUIRY of the page on the open disk). Without a usable page
// the kernel's cut texts are kept, so that a disk reached only through the storage query
// still has a model and firmware.
StorageDescriptor linuxDiskDescriptor(
    const QString &sysBlock, const QString &name, const std::function<QByteArray()> &inquireAtaInformation = {});
