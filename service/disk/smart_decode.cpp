// Pure decoding of S.M.A.R.T. blocks: no device access, so it runs on canned bytes in the tests.
#include "service/disk/smart_decode.h"

namespace {

constexpr qint64 MinutesGuessLimit = 44000; // more hours than a drive plausibly runs; minutes are likelier

const quint8 *entryAt(const quint8 *block, int slot)
{
    return block + smartEntryOffset(slot);
}

int littleEndian16(const quint8 *bytes)
{
    return bytes[0] | (bytes[1] << 8);
}

// Calls visit(slot, entry) for every used slot of a data block, in slot order. A drive may leave a
// slot empty (id 0) between used ones, so all 30 slots are looked at.
template <typename Visit> void forEachUsedSlot(const quint8 *data, Visit visit)
{
    for (int slot = 0; slot < SmartEntryCount; ++slot) {
        const quint8 *entry = entryAt(data, slot);
        if (entry[SmartEntryIdOffset] != 0)
            visit(slot, entry);
    }
}

} // namespace

qint64 attributeRawValue(const quint8 *entry)
{
    const quint8 *raw = entry + SmartEntryRawOffset;
    if (entry[SmartEntryIdOffset] == TemperatureAttributeId) {
        const qint64 temperature = littleEndian16(raw);
        return temperature > 100 ? temperature / 10 : temperature;
    }
    qint64 value = 0;
    for (int i = SmartEntryRawSize - 1; i >= 0; --i)
        value = (value << 8) | raw[i];
    return value;
}

qint64 powerOnCount(qint64 raw)
{
    return raw & 0xFFFFFFFF;
}

void decodeFullRead(DriveRecord &drive, const quint8 *data, const quint8 *thresholds)
{
    drive.smartState = 1;
    drive.offlineStatus = data[SmartOfflineStatusOffset];
    drive.offlineCapability = data[SmartOfflineCapabilityOffset];
    drive.smartCapability = littleEndian16(data + SmartCapabilityOffset);

    drive.attributes.clear();
    forEachUsedSlot(data, [&](int slot, const quint8 *entry) {
        AttributeRecord attribute;
        attribute.id = entry[SmartEntryIdOffset];
        attribute.flags = littleEndian16(entry + SmartEntryFlagsOffset);
        attribute.value = entry[SmartEntryValueOffset];
        attribute.worst = entry[SmartEntryWorstOffset];
        attribute.raw = attributeRawValue(entry);
        // The threshold block lists its entries in the same slots as the data block.
        attribute.threshold = thresholds ? entryAt(thresholds, slot)[SmartThresholdOffset] : 0;
        attribute.advisory = (attribute.flags & 0x1) ? 0 : 1;
        attribute.performance = (attribute.flags >> 2) & 0x1;
        drive.attributes.append(attribute);

        if (attribute.id == TemperatureAttributeId) {
            drive.temperaturePresent = true;
            drive.temperature = qint32(attribute.raw);
        } else if (attribute.id == PowerOnAttributeId) {
            const qint64 count = powerOnCount(attribute.raw);
            if (drive.powerOnUnit == PowerOnUnitUnknown)
                drive.powerOnUnit = count >= MinutesGuessLimit ? PowerOnUnitMinutes : PowerOnUnitHours;
            drive.powerOnRaw = count;
            drive.powerOnRawAtRead = count;
        }
    });

    // Always the true count, so that a later refresh never indexes past the list.
    drive.attributeCount = drive.attributes.size();
    if (drive.attributeCount == 0)
        drive.smartState = 0;
}

void refreshAttributeValues(DriveRecord &drive, const quint8 *data)
{
    // The n-th used slot refreshes the n-th attribute, as the full read listed them.
    const int count = qMin(drive.attributeCount, drive.attributes.size());
    int position = 0;
    forEachUsedSlot(data, [&](int, const quint8 *entry) {
        if (position >= count)
            return;
        AttributeRecord &attribute = drive.attributes[position++];
        attribute.value = entry[SmartEntryValueOffset];
        attribute.raw = attributeRawValue(entry);
        if (attribute.id == TemperatureAttributeId)
            drive.temperature = qint32(attribute.raw);
        else if (attribute.id == PowerOnAttributeId)
            drive.powerOnRaw = powerOnCount(attribute.raw);
    });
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
    drive.powerOnUnit = measurePowerOnUnit(powerOnCount(drive.powerOnRaw) - powerOnCount(drive.powerOnRawAtRead));
    drive.powerOnUnitFinal = true;
}
