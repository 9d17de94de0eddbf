// The service's records of a physical drive, a S.M.A.R.T. attribute and a fixed volume.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QTime>
#include <QVector>

struct AttributeRecord {
    qint32 id = 0;
    qint64 raw = 0;
    qint32 value = 0;
    qint32 worst = 0;
    qint32 threshold = 0;
    qint32 reserved = 0; // never assigned; reported as 0
    qint32 flags = 0;
    qint32 advisory = 0; // 1 when bit 0 of flags is clear
    qint32 performance = 0; // bit 2 of flags
};

struct VolumeRecord {
    QString volumeName;
    QString root;
    QString label;
    QString fileSystem = QStringLiteral("Unknown");
    QString serialText;
    qint32 volumeDevice = -1;
    quint64 totalBytes = 0;
    quint64 freeBytes = 0;
};

using SectorRange = QPair<quint64, quint64>;

// Health verdicts of a drive.
enum HealthStatus : qint32 { HealthOk = 1, HealthWarning = 2, HealthAlarm = 3 };

struct DriveRecord {
    qint32 deviceNumber = -1;
    QString path;
    qint32 mediaType = 0;
    qint64 cylinders = 0;
    quint32 tracksPerCylinder = 0;
    quint32 sectorsPerTrack = 0;
    quint32 bytesPerSector = 0;
    qint32 accessMethod = -1;
    qint32 smartState = -1; // -1 not read yet, 1 attributes present, 0 read without attributes
    QString model;
    QString serial;
    QString firmware;
    quint64 sizeBytes = 0;
    qint32 ataMajor = 0;
    QString ataVersionText;
    bool temperaturePresent = false;
    qint32 temperature = 0;
    qint32 powerOnUnit = 0;
    bool powerOnUnitFinal = false;
    qint64 powerOnRaw = 0;
    qint64 powerOnRawAtRead = 0;
    qint32 healthStatus = HealthAlarm;
    qint32 healthPercent = 0;
    qint32 attributeCount = 0;
    bool monitored = true;
    // The drive's own failure prediction at the last read: -1 not known, 0 none, 1 predicts failure (RETURN STATUS
    // threshold exceeded, NVMe critical warning, SCSI informational exception).
    qint32 failurePrediction = -1;
    // True while the periodic refresh found the drive in standby and left it unread: the values are the last read's.
    bool asleep = false;
    // When S.M.A.R.T. data was last read from the drive; invalid before the first read.
    QDateTime lastReadTime;
    QVector<AttributeRecord> attributes;
    QVector<VolumeRecord> volumes;
    qint32 offlineStatus = 0;
    qint32 offlineCapability = 0;
    qint32 smartCapability = 0;
    QDateTime scanTime = QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::LocalTime);
    qint32 scanFailed = 0;
    qint32 scanPercent = 0;
    quint64 scanFirstSector = 0;
    quint64 scanCurrentSector = 0;
    qint32 schedPeriod = 0;
    qint32 schedWeekday = 0;
    quint64 schedFirstSector = 0;
    quint64 schedLastSector = 0;
    QDate schedDate;
    QTime schedTime;
    QVector<SectorRange> badRanges;

    // The last 512-byte sector of the drive, the default end of scans and schedules.
    quint64 lastSector() const { return sizeBytes >= 512 ? sizeBytes / 512 - 1 : 0; }
};

// The process-wide drive list; a drive's position in it is its drive index.
QVector<DriveRecord> &driveList();
// The process-wide staging list of the last volume scan.
QVector<VolumeRecord> &volumeList();
