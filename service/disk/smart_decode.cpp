// Pure decoding of S.M.A.R.T. blocks: no device access, so it runs on canned bytes in the tests.
#include "service/disk/smart_decode.h"

namespace {

constexpr int EntryFlagsOffset = 1;
constexpr int EntryValueOffset = 3;
constexpr int EntryWorstOffset = 4;
constexpr int EntryRawOffset = 5;
constexpr int ThresholdOffset = 1;
constexpr qint64 MinutesGuessLimit = 44000; // more hours than a drive plausibly runs; minutes are likelier

const quint8 *entryAt(const quint8 *block, int k)
{
    return block + SmartEntriesOffset + k * SmartEntrySize;
}

int littleEndian16(const quint8 *bytes)
{
    return bytes[0] | (bytes[1] << 8);
}

} // namespace

qint64 attributeRawValue(const quint8 *entry)
{
    const quint8 *raw = entry + EntryRawOffset;
    if (entry[0] == TemperatureAttributeId) {
        const qint64 temperature = littleEndian16(raw);
        return temperature > 100 ? temperature / 10 : temperature;
    }
    qint64 value = 0;
    for (int i = 5; i >= 0; --i)
        value = (value << 8) | raw[i];
    return value;
}

void decodeFullRead(DriveRecord &drive, const quint8 *data, const quint8 *thresholds)
{
    drive.smartState = 1;
    drive.offlineStatus = data[SmartOfflineStatusOffset];
    drive.offlineCapability = data[SmartOfflineCapabilityOffset];
    drive.smartCapability = littleEndian16(data + SmartCapabilityOffset);

    drive.attributes.clear();
    for (int k = 0; k < SmartEntryCount; ++k) {
        const quint8 *entry = entryAt(data, k);
        if (entry[0] == 0)
            break;
        AttributeRecord attribute;
        attribute.id = entry[0];
        attribute.flags = littleEndian16(entry + EntryFlagsOffset);
        attribute.value = entry[EntryValueOffset];
        attribute.worst = entry[EntryWorstOffset];
        attribute.raw = attributeRawValue(entry);
        attribute.threshold = thresholds ? entryAt(thresholds, k)[ThresholdOffset] : 0;
        attribute.advisory = (attribute.flags & 0x1) ? 0 : 1;
        attribute.performance = (attribute.flags >> 2) & 0x1;
        drive.attributes.append(attribute);

        if (attribute.id == TemperatureAttributeId) {
            drive.temperaturePresent = true;
            drive.temperature = qint32(attribute.raw);
        } else if (attribute.id == PowerOnAttributeId) {
            if (drive.powerOnUnit == PowerOnUnitUnknown)
                drive.powerOnUnit = attribute.raw >= MinutesGuessLimit ? PowerOnUnitMinutes : PowerOnUnitHours;
            drive.powerOnRaw = attribute.raw;
            drive.powerOnRawAtRead = attribute.raw;
        }
    }

    // Always the true count, so that a later refresh never indexes past the list.
    drive.attributeCount = drive.attributes.size();
    if (drive.attributeCount == 0)
        drive.smartState = 0;
}

void refreshAttributeValues(DriveRecord &drive, const quint8 *data)
{
    const int count = qMin(qMin(drive.attributeCount, drive.attributes.size()), SmartEntryCount);
    for (int k = 0; k < count; ++k) {
        const quint8 *entry = entryAt(data, k);
        AttributeRecord &attribute = drive.attributes[k];
        attribute.value = entry[EntryValueOffset];
        attribute.raw = attributeRawValue(entry);
        if (attribute.id == TemperatureAttributeId)
            drive.temperature = qint32(attribute.raw);
        else if (attribute.id == PowerOnAttributeId)
            drive.powerOnRaw = attribute.raw;
    }
}

qint32 measurePowerOnUnit(qint64 difference)
{
    if (difference >= 11)
        return PowerOnUnitSeconds;
    if (difference >= 4)
        return PowerOnUnitHalfMinutes;
    if (difference >= 2)
        return PowerOnUnitMinutes;
    return PowerOnUnitHours;
}

void finishPowerOnUnit(DriveRecord &drive)
{
    if (drive.smartState < 1 || drive.powerOnUnit == PowerOnUnitUnknown)
        return;
    drive.powerOnUnit = measurePowerOnUnit(drive.powerOnRaw - drive.powerOnRawAtRead);
    drive.powerOnUnitFinal = true;
}
