/*
 * Function-local statics hold the process-wide drive and volume lists, created on first use.
 */
#include "service/disk/drive_record.h"

QVector<DriveRecord> &driveList()
{
    static QVector<DriveRecord> drives;
    return drives;
}

QVector<VolumeRecord> &volumeList()
{
    static QVector<VolumeRecord> volumes;
    return volumes;
}
