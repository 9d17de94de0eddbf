// Turns the platform's volumes into volume records and hangs them under their drives.
#include "service/disk/volume_scan.h"

// Each half of the serial is written as four zero-padded hexadecimal digits, for example 0x12
// gives high half 0 and low half 0x12, so "0000-0012".
QString volumeSerialText(quint32 serial)
{
    return QStringLiteral("%1-%2")
        .arg(serial >> 16, 4, 16, QLatin1Char('0'))
        .arg(serial & 0xffffu, 4, 16, QLatin1Char('0'))
        .toUpper();
}

QVector<VolumeRecord> fixedVolumeRecords(const QVector<PlatformVolume> &volumes)
{
    QVector<VolumeRecord> records;
    // Counts only fixed volumes without a mount point, so the first unmounted volume gets "1:\"
    // however many mounted volumes come before it.
    int numberedRoot = 1;
    for (const PlatformVolume &volume : volumes) {
        if (!volume.fixed)
            continue;
        VolumeRecord record;
        record.volumeName = volume.name;
        // Space and label fields that the platform did not report stay as a default-constructed
        // VolumeRecord holds them.
        if (volume.spaceKnown) {
            record.totalBytes = volume.totalBytes;
            record.freeBytes = volume.freeBytes;
        }
        if (volume.infoKnown) {
            record.label = volume.label;
            // An empty file-system name keeps the record's default rather than overwriting it with
            // an empty string.
            if (!volume.fileSystem.isEmpty())
                record.fileSystem = volume.fileSystem;
            // The serial is read only inside infoKnown, so a known serial without volume
            // information is dropped.
            if (volume.serialKnown)
                record.serialText = volumeSerialText(volume.serial);
        }
        record.volumeDevice = volume.deviceNumber;
        if (!volume.mountPoint.isEmpty())
            record.root = volume.mountPoint;
        else
            record.root = QStringLiteral("%1:\\").arg(numberedRoot++);
        records << record;
    }
    return records;
}

void attachVolumes(const QVector<VolumeRecord> &volumes, QVector<DriveRecord> &drives)
{
    for (const VolumeRecord &volume : volumes) {
        if (volume.volumeDevice < 0) // unknown or spread over several disks
            continue;
        for (DriveRecord &drive : drives) {
            if (drive.deviceNumber == volume.volumeDevice) {
                drive.volumes << volume;
                // Without the break, drives sharing a device number would each receive a copy of
                // the same volume.
                break;
            }
        }
    }
}

void scanVolumes(const VolumeSource &source, QVector<DriveRecord> &drives)
{
    // The drives are attached from the freshly assigned volumeList(), so their copies match what
    // volumeList() now holds.
    volumeList() = fixedVolumeRecords(source.listVolumes());
    attachVolumes(volumeList(), drives);
}
