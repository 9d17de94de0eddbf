/*
 * Checks the converters that turn an NVMe health log, or SCSI temperature and
 * informational-exceptions log pages, into the 512-byte attribute data block. It also checks the
 * SCSI command descriptor blocks and the unit serial number VPD parser. entriesOf decodes the
 * block back into entries keyed by id, using the shared layout constants. blockSum checks that the
 * checksum makes the whole block sum to zero. putLittleEndian writes the log's multi-byte fields.
 */
#include "common/smart_block_layout.h"
#include "platform/nvme_health.h"
#include "platform/scsi_pages.h"

#include <QByteArray>
#include <QMap>
#include <array>
#include <gtest/gtest.h>

namespace {

struct Entry {
    quint16 flags;
    int value;
    int worst;
    quint64 raw;
};

// The attribute entries of a data block by id, read the way the attribute decoder reads them.
QMap<int, Entry> entriesOf(const quint8 *block)
{
    QMap<int, Entry> entries;
    // An id of 0 marks an empty slot; such slots are skipped, so only filled entries appear in the
    // map.
    for (int k = 0; k < SmartEntryCount; ++k) {
        const quint8 *e = block + smartEntryOffset(k);
        if (e[0] == 0)
            continue;
        quint64 raw = 0;
        // The raw field is little-endian, so it is built from its highest byte down; for example,
        // bytes 28 01 give 0x0128.
        for (int i = SmartEntryRawSize - 1; i >= 0; --i)
            raw = (raw << 8) | e[SmartEntryRawOffset + i];
        // The flags come from bytes 1 and 2 (low byte first), the value from byte 3 and the worst
        // value from byte 4.
        entries.insert(e[0], Entry { quint16(e[1] | e[2] << 8), e[3], e[4], raw });
    }
    return entries;
}

int blockSum(const quint8 *block)
{
    int sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += block[i];
    // A valid block's 512 bytes sum to a multiple of 256, so this returns 0 when the checksum byte
    // is right.
    return sum & 0xFF;
}

void putLittleEndian(quint8 *at, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = i < 8 ? quint8(value >> (8 * i)) : 0;
}

using HealthLog = std::array<quint8, NvmeHealthLogSize>;

} // namespace

TEST(NvmeHealth, LogFieldsBecomeAttributes)
{
    HealthLog log {};
    // 313 K is 40 °C, the raw value expected for attribute 194.
    putLittleEndian(&log[1], 313, 2); // Kelvin
    log[5] = 7; // percentage used
    // Log offsets 112, 128 and 160 end up as attributes 12, 9 and 187, as the expectations below
    // show.
    putLittleEndian(&log[112], 42, 16);
    putLittleEndian(&log[128], 12345, 16);
    putLittleEndian(&log[160], 3, 16);
    quint8 block[512];
    // A return of 0 means no failure is predicted; a set critical warning bit gives 1.
    EXPECT_EQ(nvmeHealthToSmartBlock(log.data(), block), 0);

    const QMap<int, Entry> entries = entriesOf(block);
    ASSERT_EQ(entries.keys(), (QList<int> { 9, 12, 187, 194, 233 }));
    EXPECT_EQ(entries[194].raw, 40u);
    EXPECT_EQ(entries[9].raw, 12345u);
    EXPECT_EQ(entries[12].raw, 42u);
    EXPECT_EQ(entries[187].raw, 3u);
    // The wear value is 100 minus the percentage used: 100 - 7 = 93. The raw value keeps 7.
    EXPECT_EQ(entries[233].value, 93);
    EXPECT_EQ(entries[233].raw, 7u);
    // Wear is the one value that may judge the drive; the counters are advisory.
    EXPECT_EQ(entries[233].flags & 1, 1);
    for (int id : { 9, 12, 187, 194 })
        EXPECT_EQ(entries[id].flags & 1, 0) << id;
    EXPECT_EQ(blockSum(block), 0);
}

TEST(NvmeHealth, EdgeValues)
{
    struct Case {
        const char *name;
        int kelvin;
        int used;
        quint64 hoursLow;
        quint8 hoursHigh; // byte 8 of the 128-bit counter
        bool has194;
        quint64 raw194;
        int value233;
        quint64 raw9;
    };
    // 0 K means no temperature, so there is no 194 entry. 378 K is 105 °C, stored as 1050 tenths,
    // while exactly 100 °C stays 100. 263 K (-10 °C) floors at 0, and 120% used floors the value
    // at 0. Hours past 48 bits saturate at 2^48 - 1.
    const Case cases[] = {
        { "temperature not reported", 0, 0, 1, 0, false, 0, 100, 1 },
        { "hot drive in tenths", 378, 0, 1, 0, true, 1050, 100, 1 },
        { "exactly 100 degrees", 373, 0, 1, 0, true, 100, 100, 1 },
        { "below freezing", 263, 0, 1, 0, true, 0, 100, 1 },
        { "worn past its rating", 300, 120, 1, 0, true, 27, 0, 1 },
        { "hours beyond 48 bits", 300, 0, quint64(1) << 50, 0, true, 27, 100, (quint64(1) << 48) - 1 },
        { "hours beyond 64 bits", 300, 0, 0, 1, true, 27, 100, (quint64(1) << 48) - 1 },
    };
    for (const Case &c : cases) {
        HealthLog log {};
        putLittleEndian(&log[1], quint64(c.kelvin), 2);
        log[5] = quint8(c.used);
        putLittleEndian(&log[128], c.hoursLow, 8);
        // Byte 136 is byte 8 of the 128-bit hours counter at 128, so any set bit there is beyond
        // 64 bits.
        log[136] = c.hoursHigh;
        quint8 block[512];
        nvmeHealthToSmartBlock(log.data(), block);
        const QMap<int, Entry> entries = entriesOf(block);
        EXPECT_EQ(entries.contains(194), c.has194) << c.name;
        if (c.has194) {
            EXPECT_EQ(entries[194].raw, c.raw194) << c.name;
        }
        EXPECT_EQ(entries[233].value, c.value233) << c.name;
        EXPECT_EQ(entries[9].raw, c.raw9) << c.name;
    }
}

TEST(NvmeHealth, AnyCriticalWarningPredictsFailure)
{
    // Each of the eight warning bits, set alone, must make the conversion report a predicted
    // failure.
    for (int bit = 0; bit < 8; ++bit) {
        HealthLog log {};
        log[0] = quint8(1 << bit);
        quint8 block[512];
        EXPECT_EQ(nvmeHealthToSmartBlock(log.data(), block), 1) << bit;
    }
}

TEST(ScsiPages, CommandsAskForCurrentValues)
{
    // The expected INQUIRY CDB is opcode 12, EVPD bit 1, page 80 and allocation length fc (252).
    const ScsiCdb6 inquiry = inquiryVpdCdb(UnitSerialNumberPage, 252);
    EXPECT_EQ(
        QByteArray(reinterpret_cast<const char *>(inquiry.data()), 6).toHex(' '), QByteArray("12 01 80 00 fc 00"));
    // In the LOG SENSE CDB, byte 2 is 4d: page 0d with page-control bits 01 (current values). The
    // length fc sits big-endian in bytes 7 and 8.
    const ScsiCdb10 logSense = logSenseCdb(TemperatureLogPage, 252);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(logSense.data()), 10).toHex(' '),
        QByteArray("4d 00 4d 00 00 00 00 00 fc 00"));
}

TEST(ScsiPages, UnitSerialNumberPage)
{
    // The 4-byte header gives page 80 and the length 0x000c; padding spaces and, in the next case,
    // NUL bytes are trimmed.
    EXPECT_EQ(unitSerialFromVpdPage(QByteArray::fromHex("0080000c") + "  Z1X2C3V4  "), QStringLiteral("Z1X2C3V4"));
    EXPECT_EQ(
        unitSerialFromVpdPage(QByteArray::fromHex("00800006") + QByteArray("AB12\0\0", 6)), QStringLiteral("AB12"));
    // Page 83 is rejected, and so is a declared length (0x10) longer than the bytes that follow.
    EXPECT_TRUE(unitSerialFromVpdPage(QByteArray::fromHex("0083000c") + "  Z1X2C3V4  ").isEmpty());
    EXPECT_TRUE(unitSerialFromVpdPage(QByteArray::fromHex("00800010") + "short").isEmpty());
}

TEST(ScsiPages, TemperatureAndExceptionPagesBecomeTheDataBlock)
{
    // Temperature page: parameter 0 (temperature 38), parameter 1 (reference 60).
    const QByteArray temperature = QByteArray::fromHex("0d00000c"
                                                       "00000302"
                                                       "0026"
                                                       "00010302"
                                                       "003c");
    // The exceptions parameter has four bytes; its third byte, 0x27 = 39, is the temperature used
    // when there is no temperature page.
    const QByteArray quietExceptions = QByteArray::fromHex("2f000008"
                                                           "00000304"
                                                           "00002700");
    // A first value byte of 5d makes the prediction 1. Its temperature 0x29 = 41 loses to the
    // temperature page's 38.
    const QByteArray failingExceptions = QByteArray::fromHex("2f000008"
                                                             "00000304"
                                                             "5d102900");
    struct Case {
        const char *name;
        QByteArray temperaturePage;
        QByteArray exceptionsPage;
        int prediction;
        bool has194;
        quint64 raw194;
    };
    const Case cases[] = {
        { "temperature only", temperature, {}, 0, true, 38 },
        { "failure predicted", temperature, failingExceptions, 1, true, 38 },
        { "temperature from the exceptions page", {}, quietExceptions, 0, true, 39 },
        { "temperature not available",
            QByteArray::fromHex("0d000006"
                                "00000302"
                                "00ff"),
            {}, 0, false, 0 },
        { "no pages", {}, {}, -1, false, 0 },
        { "wrong page",
            QByteArray::fromHex("0e000006"
                                "00000302"
                                "0026"),
            {}, -1, false, 0 },
        { "parameter longer than the page",
            QByteArray::fromHex("0d000006"
                                "00000310"
                                "0026"),
            {}, -1, false, 0 },
    };
    for (const Case &c : cases) {
        quint8 block[512];
        EXPECT_EQ(scsiLogPagesToSmartBlock(c.temperaturePage, c.exceptionsPage, block), c.prediction) << c.name;
        // A prediction of -1 means the block was not filled, so there is nothing to decode or sum.
        if (c.prediction < 0)
            continue;
        const QMap<int, Entry> entries = entriesOf(block);
        EXPECT_EQ(entries.contains(194), c.has194) << c.name;
        if (c.has194) {
            EXPECT_EQ(entries[194].raw, c.raw194) << c.name;
        }
        EXPECT_EQ(blockSum(block), 0) << c.name;
    }
}
