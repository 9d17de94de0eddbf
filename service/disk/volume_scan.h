// The volume scan: fixed volumes of the machine into volumeList() and the drives' volume lists.
#pragma once

#include "platform/volume_source.h"
#include "service/disk/drive_record.h"

// "0A1B-2C3D" for 0x0A1B2C3D.
QString volumeSerialText(quint32 serial);

// Records of the source's fixed volumes in enumeration order, with their roots assigned: the
// mount point, or a numbered root "1:\", "2:\", ... for volumes that are not mounted.
QVector<VolumeRecord> fixedVolumeRecords(const QVector<PlatformVolume> &volumes);

// Appends a copy of each volume to the first drive whose deviceNumber equals its volumeDevice;
// volumes that match no drive are attached nowhere.
void attachVolumes(const QVector<VolumeRecord> &volumes, QVector<DriveRecord> &drives);

// Rebuilds volumeList() from the source and attaches the volumes to drives. The caller empties
// the drives' volume lists first when it refreshes.
void scanVolumes(const VolumeSource &source, QVector<DriveRecord> &drives);
