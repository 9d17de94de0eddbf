// Parsers of the service's replies into the host table: greeting, device, attribute and volume
// lists, scan status, scan schedules and temperature history.
#pragma once

#include "console/core/host_record.h"

#include <QString>
#include <QStringList>

// Results of the list parsers.
enum ListParseResult {
    ListParsed = 0,
    ListEmpty = 1, // an empty payload, or "0" (a service without drives)
    ListBadRecord = 2, // a record with the wrong field count or a number that is not one
};

// Stores the greeting's fields (at least 23 parts, the keyword first); false when too short.
bool storeGreeting(const QStringList &parts, HostRecord &host);

// Replaces `disks` with the device list; disks parsed before a bad record stay.
int parseDeviceList(const QString &payload, QVector<DiskInfo> &disks);
// Replaces every disk's attributes; records for a disk outside the list are skipped.
int parseAttributeList(const QString &payload, QVector<DiskInfo> &disks);
// Replaces every disk's volumes; records for a disk outside the list are skipped.
int parseVolumeList(const QString &payload, QVector<DiskInfo> &disks);

// Fills the scan fields of the disks the scan status names ("|" between disks, ";" between fields).
void parseScanStatus(const QString &payload, QVector<DiskInfo> &disks);
// Fills the schedule fields of the disk one schedule entry names ("~;" between five fields).
void parseScanScheduleEntry(const QString &entry, QVector<DiskInfo> &disks);

// Appends the samples of a history payload (eight characters each); a shorter rest and
// samples whose date or time is impossible are left out.
void decodeTempSamples(const QString &payload, QVector<TempSample> &samples);

// Attribute identifiers the console always treats as health attributes.
bool isForcedHealthAttribute(int id);
