// The scan map's geometry and colours, and the scan status records that feed it.
#include "console/core/reply_parsers.h"
#include "console/core/scan_map_geometry.h"
#include "console/core/scan_page_texts.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// The colour table read literally: every bad range is looked at.
BlockCondition referenceCondition(
    qint64 block, qint64 start, qint64 current, bool scanning, const QVector<BadRange> &ranges)
{
    // A block counts as current only while a scan runs; with scanning false, the block at the scan
    // position takes the checks below instead.
    if (scanning && block == current)
        return BlockCurrent;
    // A block before the scan start or past the scan position is unverified. With start 2 and
    // current 6, that makes blocks 0, 1 and 7 to 9 unverified.
    if (block > current || block < start)
        return BlockUnverified;
    for (const BadRange &r : ranges) {
        // A bad range marks a block only when the range lies wholly inside that block's sectors,
        // so a range that crosses a block boundary marks neither block.
        if (r.first >= blockFirstSector(block) && r.last <= blockLastSector(block))
            return BlockBad;
    }
    return BlockVerified;
}

} // namespace

TEST(ScanMap, BlockCountAndLayout)
{
    // Counts round up: 120000000000 bytes over 52428800-byte blocks is about 2288.8, so the count
    // is 2289, and one byte past three whole blocks needs a fourth.
    EXPECT_EQ(scanBlockCount(120000000000ULL), 2289);
    EXPECT_EQ(scanBlockCount(52428800ULL * 3), 3);
    EXPECT_EQ(scanBlockCount(52428800ULL * 3 + 1), 4);
    EXPECT_EQ(scanBlockCount(0), 0);
    EXPECT_EQ(scanBlocksPerRow(622), 100);
    EXPECT_EQ(scanBlocksPerRow(10), 1);
    // 2289 blocks in rows of 100 need 23 rows. The width 602 is 100 cells of 6 pixels plus 2, and
    // the height is 23 cells of 6 plus 2.
    EXPECT_EQ(scanMapSize(2289, 100), QSize(602, 23 * 6 + 2));
    // Each block spans 102400 sectors, so block 3 runs from 3 × 102400 = 307200 to 409599.
    EXPECT_EQ(blockFirstSector(3), 307200);
    EXPECT_EQ(blockLastSector(3), 409599);
}

TEST(ScanMap, ColoursByScanPositionAndBadRanges)
{
    ScanMapModel map;
    // Blocks 2 to 6 scanned, block 6 in progress; one range inside block 3, one across 4 and 5.
    map.setState(52428800ULL * 10, 2 * ScanBlockSectors, 6, true,
        { { 5 * ScanBlockSectors - 10, 5 * ScanBlockSectors + 10 },
            { 3 * ScanBlockSectors + 5, 3 * ScanBlockSectors + 9 } });
    // Block 3 wholly holds the range from its start +5 to +9, so it is bad. The range from 10
    // below to 10 above the start of block 5 crosses from block 4 into block 5, so both stay
    // verified.
    const BlockCondition expected[] = { BlockUnverified, BlockUnverified, BlockVerified, BlockBad, BlockVerified,
        BlockVerified, BlockCurrent, BlockUnverified, BlockUnverified, BlockUnverified };
    for (int block = 0; block < 10; ++block)
        EXPECT_EQ(map.condition(block), expected[block]) << block;
    EXPECT_EQ(map.toolTip(3), "Block 3 Size 52428800 bytes (50 Mb)\nSectors from 307200 to 409599\nBad Block");
    EXPECT_EQ(map.toolTip(4), "Block 4 Size 52428800 bytes (50 Mb)\nSectors from 409600 to 511999\nVerified block");
    EXPECT_EQ(map.toolTip(8), "Block 8 Size 52428800 bytes (50 Mb)\nSectors from 819200 to 921599\nUnverified block");
    // rangesInBlock keeps only the ranges wholly inside a block, matching the colours: one for
    // block 3 and none for block 4.
    ASSERT_EQ(map.rangesInBlock(3).size(), 1);
    EXPECT_EQ(map.rangesInBlock(3)[0].first, 3 * ScanBlockSectors + 5);
    EXPECT_TRUE(map.rangesInBlock(4).isEmpty());
}

TEST(ScanMap, BinarySearchAgreesWithTheTableOnRandomRanges)
{
    QRandomGenerator random(42);
    QVector<BadRange> ranges;
    for (int i = 0; i < 400; ++i) {
        // Lengths go up to 150000 sectors, more than a block's 102400, so many ranges cross
        // boundaries and must mark no block.
        const qint64 first = random.bounded(0, 200 * 102400);
        ranges.append({ first, first + random.bounded(0, 150000) });
    }
    ScanMapModel map;
    // With scanning false, block 180 is coloured verified or bad, never current.
    map.setState(52428800ULL * 200, 10 * ScanBlockSectors, 180, false, ranges); // unsorted on purpose
    for (qint64 block = 0; block < 200; ++block)
        ASSERT_EQ(map.condition(block), referenceCondition(block, 10, 180, false, ranges)) << block;
}

TEST(ScanMap, NeverScannedDiskIsUnverifiedAndExposedBlocks)
{
    DiskInfo disk;
    disk.sizeBytes = 1000204886016ULL;
    disk.scanCurrentSector = 1953525167; // the status of a disk never scanned names its last sector
    ScanMapModel map;
    map.setDisk(disk);
    // A current sector equal to the disk's last sector is reported as no current block at all.
    EXPECT_EQ(map.currentBlock(), -1);
    // Until a scan time is set, every block is unverified; once one is set, block 0 reads
    // verified.
    EXPECT_EQ(map.condition(0), BlockUnverified);
    disk.scanTime = QDateTime(QDate(2026, 1, 1), QTime(1, 0));
    map.setDisk(disk);
    EXPECT_EQ(map.condition(0), BlockVerified);

    // The exposed rectangle selects whole rows of blocks, clipped to the columns touched.
    const auto rows = map.blocksIn(QRect(12, 6, 13, 12), 100);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (QPair<qint64, qint64>(102, 104)));
    EXPECT_EQ(rows[1], (QPair<qint64, qint64>(202, 204)));
    EXPECT_EQ(map.blockAt(QPoint(13, 7), 100), 102);
    // x 601 falls in column 100, past the 100 blocks of a row, so no block is there.
    EXPECT_EQ(map.blockAt(QPoint(601, 7), 100), -1);
}

TEST(ScanMap, StatusRecordsFillClearAndSkip)
{
    QVector<DiskInfo> disks(2);
    // Disk records are split by "|" and fields by ";". The first field is the disk's position in
    // the list, the second its scan state, the sixth a time that must read as 2026-01-02 03:04:05,
    // and the seventh its bad ranges as "first-last" pairs joined by commas.
    parseScanStatus(QStringLiteral("0;1;42;0;5000000;260102030405;100-200,300-400|1;0;0;0;99;260102030405;7-8"), disks);
    ASSERT_EQ(disks[0].badRanges.size(), 2);
    EXPECT_EQ(disks[0].badRanges[1].last, 400);
    EXPECT_EQ(disks[0].scanState, 1);
    EXPECT_EQ(disks[0].scanTime, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    // Six fields: the bad ranges are cleared.
    parseScanStatus(QStringLiteral("0;0;100;0;5000000;260102040000"), disks);
    EXPECT_TRUE(disks[0].badRanges.isEmpty());
    EXPECT_EQ(disks[1].badRanges.size(), 1);
    // A position beyond the disk list is skipped; the others still count.
    parseScanStatus(QStringLiteral("5;1;1;1;1;260102040000;1-2|1;2;0;0;0;260102040000"), disks);
    EXPECT_EQ(disks.size(), 2);
    EXPECT_EQ(disks[1].scanState, 2);
    EXPECT_EQ(scanResultText(disks[1]), "The disk is in use or locked by another process");
}

TEST(ScanMap, PageTexts)
{
    DiskInfo disk;
    // A default disk has no scan time and no bad ranges, which gives these two texts.
    EXPECT_EQ(lastScanText(disk), "Never scanned");
    EXPECT_EQ(scanResultText(disk), "Ok");
    disk.scanTime = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    disk.badRanges.append({ 1, 2 });
    EXPECT_EQ(lastScanText(disk), "Last scan: 01/02/2026 03:04:05");
    EXPECT_EQ(scanResultText(disk), "Has bad sectors");
    const struct {
        int period, weekday;
        const char *text;
    } cases[] = { { 0, 0, "None" }, { 1, 0, "Once 03/04/2026 05:06:07" }, { 2, 0, "Daily 05:06:07" },
        { 3, 6, "Weekly Sunday 05:06:07" } };
    disk.schedDate = QDate(2026, 3, 4);
    disk.schedTime = QTime(5, 6, 7);
    for (const auto &c : cases) {
        disk.schedPeriod = c.period;
        disk.schedWeekday = c.weekday;
        EXPECT_EQ(scheduleText(disk), QLatin1String(c.text));
    }
}
