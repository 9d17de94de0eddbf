/*
 * Tests the decoding of a drive's SMART data and threshold sectors into a DriveRecord.
 * SmartSectors writes each EntrySpec into the slot that smartEntryOffset gives, so every test
 * builds byte-exact sectors. Three calls run in order on one DriveRecord. decodeFullRead fills the
 * attribute list, temperature and power-on counter. refreshAttributeValues later updates only
 * values and raw counts, slot by slot. finishPowerOnUnit compares the power-on count with the one
 * taken at the full read and settles the counter's unit. Several tests reuse one DriveRecord
 * across all three calls, so state left by one call is checked by the next.
 */
#include "service/disk/smart_decode.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

// One attribute as the test wants it on the drive: its data-sector fields plus the threshold that
// goes into the same slot of the threshold sector. An id of 0 leaves an empty slot.
struct EntrySpec {
    int id;
    int flags;
    int value;
    int worst;
    qint64 raw;
    int threshold;
};

// A drive's data and threshold sectors, built entry by entry as the drive lays them out.
struct SmartSectors {
    // Both sectors start all zero, so every slot not written by put reads as an empty slot with id
    // 0.
    QByteArray data = QByteArray(SmartBlockSize, '\0');
    QByteArray thresholds = QByteArray(SmartBlockSize, '\0');

    explicit SmartSectors(const QVector<EntrySpec> &entries)
    {
        for (int k = 0; k < entries.size(); ++k)
            put(k, entries[k]);
    }
    // Slot layout written here: byte 0 id, bytes 1–2 flags low byte first, byte 3 value, byte 4
    // worst, bytes 5–10 the raw count low byte first. The threshold sector gets the id and the
    // threshold at the same offset. Calling put again on a slot overwrites it, which the refresh
    // tests use.
    void put(int k, const EntrySpec &e)
    {
        char *entry = data.data() + smartEntryOffset(k);
        entry[0] = char(e.id);
        entry[1] = char(e.flags & 0xFF);
        entry[2] = char(e.flags >> 8);
        entry[3] = char(e.value);
        entry[4] = char(e.worst);
        // Only the low six bytes of raw are written; any higher bits of the qint64 are dropped.
        for (int i = 0; i < 6; ++i)
            entry[5 + i] = char((e.raw >> (8 * i)) & 0xFF);
        entry[11] = char(0x5A); // unused byte: must not leak into anything
        char *threshold = thresholds.data() + smartEntryOffset(k);
        threshold[0] = char(e.id);
        threshold[1] = char(e.threshold);
    }
    const quint8 *dataBytes() const { return reinterpret_cast<const quint8 *>(data.constData()); }
    const quint8 *thresholdBytes() const { return reinterpret_cast<const quint8 *>(thresholds.constData()); }
    // Pointer to slot k of the data sector, the form attributeRawValue takes.
    const quint8 *entry(int k) const { return dataBytes() + smartEntryOffset(k); }
};

// Imitates a desktop drive: pre-failure and advisory attributes, tenths-of-a-degree temperature, minutes counter.
SmartSectors desktopDrive()
{
    // Flags chosen so the advisory bit pattern varies: in these six entries advisory is expected
    // exactly where flag bit 0 is clear (0x0032, 0x0022), and only the 0x000F entry is expected to
    // count as performance.
    SmartSectors sectors({
        { 1, 0x000F, 118, 99, 0x0000C0FFEE01, 6 },
        { 5, 0x0033, 100, 100, 3, 36 },
        { 9, 0x0032, 97, 97, 50000, 0 },
        { 190, 0x0022, 63, 55, 0x25, 45 },
        { 194, 0x0022, 37, 45, 0x0012000A0172, 0 },
        { 231, 0x0013, 100, 100, 99, 10 },
    });
    sectors.data[SmartOfflineStatusOffset] = char(0x82);
    sectors.data[SmartOfflineCapabilityOffset] = char(0x7B);
    // The two capability bytes are read low byte first: 0x03 then 0x01 decode to 0x0103.
    sectors.data[SmartCapabilityOffset] = char(0x03);
    sectors.data[SmartCapabilityOffset + 1] = char(0x01);
    return sectors;
}

} // namespace

TEST(SmartDecode, RawValues)
{
    struct Case {
        int id;
        qint64 raw;
        qint64 expected;
    };
    // For 194 only the low two bytes count, and a value above 100 is taken as tenths with the
    // remainder dropped: 0x0172 is 370 and gives 37, 0x0064 is 100 and stays 100, 0x0065 is 101
    // and gives 10, and 0xFFFF is 65535 and gives 6553.
    const Case cases[] = {
        { 5, 0x0000000000FF, 255 },
        { 241, 0xA1B2C3D4E5F6, 0xA1B2C3D4E5F6 }, // all six bytes, little-endian
        { 194, 0x0172, 37 }, // tenths of a degree
        { 194, 0x0064, 100 },
        { 194, 0x0065, 10 },
        { 194, 0x002D001E0028, 40 }, // min/max in the upper bytes are not part of the temperature
        { 194, 0xFFFF, 6553 },
        { 190, 0x0172, 370 }, // only 194 has the temperature rule
        { 231, 0x0172, 370 },
    };
    for (const Case &c : cases) {
        // Each case gets a sector of its own with the attribute in slot 0; flags, value and
        // threshold do not affect the raw decoding.
        const SmartSectors sectors({ { c.id, 0, 100, 100, c.raw, 0 } });
        EXPECT_EQ(attributeRawValue(sectors.entry(0)), c.expected) << c.id << " " << c.raw;
    }
}

TEST(SmartDecode, FullReadStoresEverything)
{
    const SmartSectors sectors = desktopDrive();
    DriveRecord drive;
    decodeFullRead(drive, sectors.dataBytes(), sectors.thresholdBytes());

    // State 1 stands for a read that found at least one attribute; the empty-sector test below
    // expects 0.
    EXPECT_EQ(drive.smartState, 1);
    EXPECT_EQ(drive.offlineStatus, 0x82);
    EXPECT_EQ(drive.offlineCapability, 0x7B);
    EXPECT_EQ(drive.smartCapability, 0x0103);
    ASSERT_EQ(drive.attributes.size(), 6);
    EXPECT_EQ(drive.attributeCount, 6);

    const AttributeRecord &readErrors = drive.attributes[0];
    EXPECT_EQ(readErrors.id, 1);
    EXPECT_EQ(readErrors.flags, 0x000F);
    EXPECT_EQ(readErrors.value, 118);
    EXPECT_EQ(readErrors.worst, 99);
    EXPECT_EQ(readErrors.raw, 0x0000C0FFEE01);
    EXPECT_EQ(readErrors.threshold, 6);
    EXPECT_EQ(readErrors.reserved, 0);

    // Pairs follow the six slots of desktopDrive in order; see the flag note there.
    const QVector<QPair<int, int>> kinds
        = { { 0, 1 }, { 0, 0 }, { 1, 0 }, { 1, 0 }, { 1, 0 }, { 0, 0 } }; // advisory, performance
    for (int k = 0; k < kinds.size(); ++k) {
        EXPECT_EQ(drive.attributes[k].advisory, kinds[k].first) << k;
        EXPECT_EQ(drive.attributes[k].performance, kinds[k].second) << k;
    }
    // Slot 3 holds 190 in both sectors, so its threshold 45 comes from the threshold sector's slot
    // 3.
    EXPECT_EQ(drive.attributes[3].threshold, 45); // paired by position
    EXPECT_TRUE(drive.temperaturePresent);
    // 194's raw 0x0012000A0172 keeps only 0x0172 = 370, which as tenths is 37.
    EXPECT_EQ(drive.temperature, 37);
    // 50000 is at or above the 44000 boundary seen in the unit tests below, so the first guess is
    // minutes. The guess is not final until finishPowerOnUnit runs.
    EXPECT_EQ(drive.powerOnUnit, PowerOnUnitMinutes);
    EXPECT_EQ(drive.powerOnRaw, 50000);
    EXPECT_EQ(drive.powerOnRawAtRead, 50000);
    EXPECT_FALSE(drive.powerOnUnitFinal);
}

TEST(SmartDecode, EmptySlotsAreSkippedAndAllThirtyRead)
{
    // Two laptop drives leave slots empty between used ones; what follows a gap is theirs too.
    SmartSectors sectors({ { 5, 1, 100, 100, 0, 10 }, { 0, 0, 0, 0, 0, 0 }, { 194, 0x22, 40, 40, 40, 0 },
        { 0, 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 }, { 203, 0x0B, 100, 100, 0, 50 } });
    // The last two slots are filled after the gap-filled first six, so the decoder has to read
    // every slot to the end rather than stop at the first empty one.
    sectors.put(SmartEntryCount - 1, { 240, 0x00, 100, 253, 4377, 0 });
    sectors.put(SmartEntryCount - 2, { 9, 0x32, 99, 99, 556, 0 });
    DriveRecord drive;
    decodeFullRead(drive, sectors.dataBytes(), sectors.thresholdBytes());
    QVector<int> ids, thresholds;
    for (const AttributeRecord &attribute : drive.attributes) {
        ids << attribute.id;
        thresholds << attribute.threshold;
    }
    // Empty slots leave no record, so the list is compacted while each record keeps the threshold
    // of its original slot.
    EXPECT_EQ(ids, (QVector<int> { 5, 194, 203, 9, 240 }));
    EXPECT_EQ(thresholds, (QVector<int> { 10, 0, 50, 0, 0 })); // each from its own slot of the threshold block
    EXPECT_EQ(drive.attributeCount, 5);
    EXPECT_TRUE(drive.temperaturePresent);
    EXPECT_EQ(drive.temperature, 40);
    EXPECT_EQ(drive.powerOnRaw, 556);

    // The refresh finds the same attributes across the gaps.
    sectors.put(2, { 194, 0x22, 38, 40, 45, 0 });
    sectors.put(SmartEntryCount - 1, { 240, 0x00, 99, 253, 4378, 0 });
    sectors.put(SmartEntryCount - 2, { 9, 0x32, 99, 99, 557, 0 });
    // The refresh has to reach slots 2 and the last two again even though the list is compacted,
    // so it cannot index the sector by list position alone.
    refreshAttributeValues(drive, sectors.dataBytes());
    EXPECT_EQ(drive.temperature, 45);
    EXPECT_EQ(drive.attributes[1].value, 38);
    EXPECT_EQ(drive.attributes[4].raw, 4378);
    EXPECT_EQ(drive.powerOnRaw, 557);

    QVector<EntrySpec> full;
    for (int k = 0; k < SmartEntryCount; ++k)
        full.append({ k + 1, 1, 100, 100, k, k });
    SmartSectors fullSectors(full);
    // 194 is placed in the first byte past the last slot; if it were read as an entry, the
    // attribute count would exceed SmartEntryCount.
    fullSectors.data[SmartOfflineStatusOffset] = char(194); // the byte after the last entry is not an entry
    DriveRecord fullDrive;
    decodeFullRead(fullDrive, fullSectors.dataBytes(), fullSectors.thresholdBytes());
    EXPECT_EQ(fullDrive.attributeCount, SmartEntryCount);
    // Slot k holds threshold k, so the last slot's threshold is SmartEntryCount - 1.
    EXPECT_EQ(fullDrive.attributes.last().threshold, SmartEntryCount - 1);
}

TEST(SmartDecode, PowerOnCountIsTheLowThirtyTwoBits)
{
    // Two drives with other data in the upper raw bytes of attribute 9 (4,377 and 556 hours), and one without.
    struct Case {
        qint64 raw;
        qint64 count;
        qint32 guessed;
    };
    // The power-on count is the low 32 bits of the raw value: 0x01F400001119 gives 0x1119 = 4377
    // and 0xFFFF0000022C gives 0x22C = 556. Both are below 44000, so they are guessed as hours.
    // 0xFFFFFFFF is above it, so it is guessed as minutes.
    const Case cases[] = {
        { 0x01F400001119, 4377, PowerOnUnitHours },
        { 0xFFFF0000022C, 556, PowerOnUnitHours },
        { 0x0000FFFFFFFF, 0xFFFFFFFF, PowerOnUnitMinutes },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.raw);
        SmartSectors sectors({ { 9, 0x32, 100, 100, c.raw, 0 } });
        DriveRecord drive;
        decodeFullRead(drive, sectors.dataBytes(), sectors.thresholdBytes());
        EXPECT_EQ(drive.attributes[0].raw, c.raw); // the attribute itself keeps all its bytes
        EXPECT_EQ(drive.powerOnRaw, c.count);
        EXPECT_EQ(drive.powerOnRawAtRead, c.count);
        EXPECT_EQ(drive.powerOnUnit, c.guessed);

        // One more hour while the upper bytes change: still hours, not a jump of 2^32.
        sectors.put(0, { 9, 0x32, 100, 100, (c.raw ^ 0x7F0000000000) + 1, 0 });
        refreshAttributeValues(drive, sectors.dataBytes());
        EXPECT_EQ(drive.powerOnRaw, (c.count + 1) & 0xFFFFFFFF);
        // The wrapping case is skipped because its count went down from the first read rather than
        // up by one.
        if (c.count < 0xFFFFFFFF) {
            finishPowerOnUnit(drive);
            EXPECT_EQ(drive.powerOnUnit, PowerOnUnitHours);
        }
    }
}

TEST(SmartDecode, NoAttributesMeansNoSmartData)
{
    const SmartSectors sectors({});
    DriveRecord drive;
    // A stale count from a previous read must be reset, not kept, when the new sector has no
    // attributes.
    drive.attributeCount = 7; // left from an earlier read
    decodeFullRead(drive, sectors.dataBytes(), sectors.thresholdBytes());
    EXPECT_EQ(drive.smartState, 0);
    EXPECT_EQ(drive.attributeCount, 0);
    EXPECT_TRUE(drive.attributes.isEmpty());
}

TEST(SmartDecode, WithoutThresholdBlockEveryThresholdIsZero)
{
    const SmartSectors sectors = desktopDrive();
    DriveRecord drive;
    // A null threshold pointer is accepted and gives threshold 0 for every attribute, while values
    // and ids are still read.
    decodeFullRead(drive, sectors.dataBytes(), nullptr);
    ASSERT_EQ(drive.attributes.size(), 6);
    for (const AttributeRecord &attribute : drive.attributes)
        EXPECT_EQ(attribute.threshold, 0) << attribute.id;
}

TEST(SmartDecode, PowerOnUnitFirstGuessAndMeasurement)
{
    struct Case {
        qint64 rawAtRead;
        qint32 unitBefore;
        qint64 increase;
        qint32 guessed;
        qint32 measured;
    };
    // The guess is hours below 44000 and minutes from 44000 up, unless the record already holds a
    // unit. The measured unit follows the increase since the full read: 0 or 1 gives hours, 2 or 3
    // minutes, 4 to 10 half-minutes, 11 or more seconds, and a drop gives hours.
    const Case cases[] = {
        { 50000, 0, 130, PowerOnUnitMinutes, PowerOnUnitSeconds },
        { 50000, 0, 2, PowerOnUnitMinutes, PowerOnUnitMinutes }, { 43999, 0, 0, PowerOnUnitHours, PowerOnUnitHours },
        { 44000, 0, 1, PowerOnUnitMinutes, PowerOnUnitHours }, { 1200, 0, 4, PowerOnUnitHours, PowerOnUnitHalfMinutes },
        { 1200, 0, 10, PowerOnUnitHours, PowerOnUnitHalfMinutes },
        { 1200, 0, 11, PowerOnUnitHours, PowerOnUnitSeconds }, { 1200, 0, 3, PowerOnUnitHours, PowerOnUnitMinutes },
        { 1200, PowerOnUnitSeconds, -5, PowerOnUnitSeconds, PowerOnUnitHours }, // kept guess; counter went back
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rawAtRead << " +" << c.increase);
        DriveRecord drive;
        drive.powerOnUnit = c.unitBefore;
        SmartSectors sectors({ { 9, 0x32, 100, 100, c.rawAtRead, 0 } });
        decodeFullRead(drive, sectors.dataBytes(), sectors.thresholdBytes());
        EXPECT_EQ(drive.powerOnUnit, c.guessed);

        sectors.put(0, { 9, 0x32, 100, 100, c.rawAtRead + c.increase, 0 });
        refreshAttributeValues(drive, sectors.dataBytes());
        // The refresh moves powerOnRaw but leaves the count taken at the full read, which
        // finishPowerOnUnit measures from.
        EXPECT_EQ(drive.powerOnRawAtRead, c.rawAtRead);
        finishPowerOnUnit(drive);
        EXPECT_EQ(drive.powerOnUnit, c.measured);
        EXPECT_TRUE(drive.powerOnUnitFinal);
    }
}

TEST(SmartDecode, PowerOnUnitLeftAloneWithoutDataOrGuess)
{
    DriveRecord unread;
    unread.powerOnUnit = PowerOnUnitMinutes;
    unread.powerOnRaw = 500;
    // With smartState still -1 the drive was never read, so the unit stays as it was and is not
    // marked final.
    finishPowerOnUnit(unread); // smartState -1
    EXPECT_EQ(unread.powerOnUnit, PowerOnUnitMinutes);
    EXPECT_FALSE(unread.powerOnUnitFinal);

    DriveRecord noAttribute9;
    noAttribute9.smartState = 1;
    noAttribute9.powerOnRaw = 500;
    finishPowerOnUnit(noAttribute9);
    // A read drive without attribute 9 gets the unknown unit; powerOnRaw is not enough on its own.
    EXPECT_EQ(noAttribute9.powerOnUnit, PowerOnUnitUnknown);
    EXPECT_FALSE(noAttribute9.powerOnUnitFinal);
}

TEST(SmartDecode, RefreshTakesValuesByPositionOnly)
{
    const SmartSectors first = desktopDrive();
    DriveRecord drive;
    decodeFullRead(drive, first.dataBytes(), first.thresholdBytes());
    // A lowered count limits the refresh to the first five records; the sixth keeps the value and
    // raw from the full read.
    drive.attributeCount = 5; // the sixth attribute is not refreshed
    const QVector<AttributeRecord> before = drive.attributes;

    // The drive now lists attribute 7 where 5 was, and other bytes changed everywhere.
    SmartSectors second({
        { 1, 0x0000, 117, 1, 0x0000C0FFEE02, 99 },
        { 7, 0x0000, 90, 1, 12, 99 },
        { 9, 0x0000, 96, 1, 50130, 99 },
        { 190, 0x0000, 60, 1, 0x28, 99 },
        { 194, 0x0000, 41, 1, 0x019A, 99 },
        { 231, 0x0000, 1, 1, 1, 99 },
    });
    second.data[SmartOfflineStatusOffset] = char(0x00);
    refreshAttributeValues(drive, second.dataBytes());

    // Slot 1 now holds 7 on the drive, yet the record keeps id 5 and takes 7's value 90 and raw
    // 12. Slot 4's raw 0x019A is 410 and is stored as 41 by the temperature rule. Slot 5 keeps 100
    // and 99 from the first read.
    const qint64 expectedRaw[] = { 0xC0FFEE02, 12, 50130, 0x28, 41, 99 };
    const qint32 expectedValue[] = { 117, 90, 96, 60, 41, 100 };
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const AttributeRecord &a = drive.attributes[k];
        EXPECT_EQ(a.value, expectedValue[k]);
        EXPECT_EQ(a.raw, expectedRaw[k]);
        EXPECT_EQ(a.id, before[k].id);
        EXPECT_EQ(a.worst, before[k].worst);
        EXPECT_EQ(a.threshold, before[k].threshold);
        EXPECT_EQ(a.flags, before[k].flags);
        EXPECT_EQ(a.advisory, before[k].advisory);
    }
    EXPECT_EQ(drive.temperature, 41);
    EXPECT_EQ(drive.powerOnRaw, 50130);
    // The count from the full read stays 50000 while the current count moves to 50130. The offline
    // status byte is not refreshed.
    EXPECT_EQ(drive.powerOnRawAtRead, 50000);
    EXPECT_EQ(drive.offlineStatus, 0x82);
    EXPECT_EQ(drive.smartState, 1);
}

TEST(SmartDecode, RefreshNeverIndexesPastTheList)
{
    const SmartSectors sectors = desktopDrive();
    DriveRecord drive;
    decodeFullRead(drive, sectors.dataBytes(), sectors.thresholdBytes());
    // The count is larger than the list; the refresh must stop at the list's end and neither grow
    // the list nor read past it.
    drive.attributeCount = 40; // damaged count
    refreshAttributeValues(drive, sectors.dataBytes());
    EXPECT_EQ(drive.attributes.size(), 6);
}
