#include "service/disk/payload_records.h"

// Placeholder until the payload records land.
QString deviceRecord(const DriveRecord &) { return {}; }
QString allDeviceRecords(const QVector<DriveRecord> &drives) { return drives.isEmpty() ? QStringLiteral("0") : QString(); }
QString smartRecord(const DriveRecord &) { return QStringLiteral("{}"); }
QString allSmartRecords(const QVector<DriveRecord> &drives) { return drives.isEmpty() ? QStringLiteral("0") : QString(); }
QString attributeValueRecord(const DriveRecord &) { return QStringLiteral("{}"); }
QString volumeRecord(const VolumeRecord &) { return {}; }
QString allVolumeRecords(const QVector<DriveRecord> &drives) { return drives.isEmpty() ? QStringLiteral("0") : QString(); }
