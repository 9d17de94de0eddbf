// The file systems of the machine, as the volume scan needs them.
#pragma once

#include <QString>
#include <QVector>

struct PlatformVolume {
    QString name; // the volume's device path, e.g. /dev/sda1
    QString mountPoint; // first mount point in sorted order; empty when not mounted
    bool fixed = true; // false for volumes of removable disks, which the scan skips
    bool spaceKnown = false;
    quint64 totalBytes = 0;
    quint64 freeBytes = 0; // all free blocks, not the caller's quota
    bool infoKnown = false;
    QString label;
    QString fileSystem;
    quint32 serial = 0; // first eight hex digits of the UUID or serial
    bool serialKnown = true; // false when the file system has neither UUID nor serial
    qint32 deviceNumber = -1; // probe number of the holding disk; -1 when unknown or several
};

class VolumeSource {
public:
    virtual ~VolumeSource() = default;
    // Volumes in enumeration order.
    virtual QVector<PlatformVolume> listVolumes() const = 0;
};
