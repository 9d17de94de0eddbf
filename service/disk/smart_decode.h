// Decoding of a drive's 512-byte S.M.A.R.T. data and threshold blocks into its record.
#pragma once

#include "common/smart_block_layout.h"
#include "service/disk/drive_record.h"

#include <QtGlobal>

constexpr qint32 PowerOnAttributeId = 9;
constexpr qint32 TemperatureAttributeId = 194;

// The unit in which a drive counts attribute 9.
enum PowerOnUnit : qint32 {
    PowerOnUnitUnknown = 0,
    PowerOnUnitHours = 1,
    PowerOnUnitMinutes = 2,
    PowerOnUnitHalfMinutes = 3,
    PowerOnUnitSeconds = 4,
};

// The raw value of one 12-byte attribute entry: 48 bits little-endian; for attribute 194 the low 16 bits, in tenths
// of a degree when above 100.
qint64 attributeRawValue(const quint8 *entry);

// The power-on count in attribute 9's raw value: its low 32 bits. Many drives keep other data in the upper bytes.
qint64 powerOnCount(qint64 raw);

// Stores everything a successful full read yields: smartState, the off-line and capability fields, the attribute list
// from every used slot of the 30, empty slots skipped (thresholds paired by slot; thresholds may be null when the drive
// gives no threshold block, then every threshold is 0), the temperature, the power-on count of attribute 9 with the
// first guess of its unit, and attributeCount (smartState 0 when the block holds no attribute). data and thresholds are
// whole 512-byte blocks.
void decodeFullRead(DriveRecord &drive, const quint8 *data, const quint8 *thresholds);

// The periodic refresh from a new 512-byte data block: value and raw of the first attributeCount attributes, the n-th
// used slot refreshing the n-th attribute; the temperature from attribute 194 and powerOnRaw (the power-on count) from
// attribute 9. Nothing else changes.
void refreshAttributeValues(DriveRecord &drive, const quint8 *data);

// The unit in which attribute 9 advanced by difference over the 130 s or more since the full read.
qint32 measurePowerOnUnit(qint64 difference);

// Settles powerOnUnit from the power-on counts powerOnRaw - powerOnRawAtRead, for a drive with S.M.A.R.T. data and a
// first guess; other drives are left alone.
void finishPowerOnUnit(DriveRecord &drive);
