// The simulated machine description: what a JSON machine file says about drives and volumes.
#pragma once

#include "platform/drive_access.h"
#include "platform/volume_source.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

struct SimulatedAttribute {
    int id = 0;
    int flags = 0;
    int value = 0;
    int worst = 0;
    quint64 raw = 0; // 48 bits
    int threshold = 0;
};

struct SimulatedSmart {
    bool enabled = true; // false: READ DATA, READ THRESHOLDS and RETURN STATUS abort
    int revision = 16;
    QVector<SimulatedAttribute> attributes; // at most 30, in block order
    int offlineStatus = 0x82;
    int selfTestStatus = 0;
    int offlineCapability = 0x7B;
    int capability = 0x0003;
    QByteArray dataBlock; // a whole 512-byte block given in hex; empty: built from the fields
    QByteArray thresholdBlock; // likewise
};

struct SimulatedIdentify {
    QString model;
    QString serial;
    QString firmware;
    int word80 = 0x01F0;
    int word81 = 0;
    QMap<int, int> extraWords; // word index -> value, written last
    QByteArray block; // a whole 512-byte block given in hex; empty: built from the fields
};

struct SimulatedSectorRange {
    quint64 first = 0;
    quint64 last = 0;
};

// Queries a drive can be told to fail, to exercise the skips of detection.
enum SimulatedQuery : unsigned {
    GeometryQuery = 1u << 0,
    LengthQuery = 1u << 1,
    DeviceNumberQuery = 1u << 2,
    DescriptorQuery = 1u << 3,
};

struct SimulatedDrive {
    int probeNumber = 0;
    QString name; // the path is /dev/NAME
    bool removable = false;
    bool opens = true;
    quint64 sizeBytes = 0;
    DriveGeometry geometry;
    qint32 deviceNumber = 0;
    unsigned failingQueries = 0; // SimulatedQuery bits
    StorageDescriptor descriptor;
    unsigned methods = 1u << 0; // bit N: access method N answers
    SimulatedIdentify identify;
    SimulatedSmart smart;
    bool predictsFailure = false;
    bool hangs = false; // S.M.A.R.T. READ DATA blocks until cancel() or hangSeconds
    int hangSeconds = 60;
    QString imagePath; // absolute; empty: no image
    QVector<SimulatedSectorRange> unreadableSectors;
    int readDelayMs = 0; // added to every sector read, to slow scans down
    quint8 powerMode = 0xFF; // CHECK POWER MODE's sector count: 0x00 standby, 0x80 idle, 0xFF active
    QString readCounterPath; // absolute; empty: S.M.A.R.T. data reads are not counted

    QString path() const { return QStringLiteral("/dev/") + name; }
    bool answers(int method) const { return method >= 0 && method <= 3 && (methods & (1u << method)); }
};

struct SimulatedMachine {
    QVector<SimulatedDrive> drives;
    QVector<PlatformVolume> volumes;

    const SimulatedDrive *driveByProbe(int probeNumber) const;
    const SimulatedDrive *driveByPath(const QString &path) const;
};

constexpr int MaxHangSeconds = 600;

// Parses a description; relative image paths are taken from baseDirectory. On failure `error`
// says where and why, and `machine` is left empty.
bool parseSimulatedMachine(
    const QByteArray &json, const QString &baseDirectory, SimulatedMachine &machine, QString &error);
// Reads and parses the file at `path`.
bool loadSimulatedMachine(const QString &path, SimulatedMachine &machine, QString &error);
// The default drive name of a probe number: sda, sdb, ..., sdz, sdaa, ...
QString defaultDriveName(int probeNumber);
