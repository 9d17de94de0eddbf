// Starting scans: the checks on block size and range, the clamping to the drive's end, and the
// hand-over of progress from the workers to the drive list.
#include "support/drive_list_test.h"
#include "support/scripted_drives.h"

#include "service/scan/scan_status.h"
#include "service/scan/scan_tread.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

class ScanStart : public DriveListTest {
protected:
    void SetUp() override
    {
        DriveListTest::SetUp();
        DriveRecord drive;
        drive.path = QStringLiteral("/dev/sdx");
        // scanCurrentSector starts at the last sector, 2047, like a drive never scanned.
        drive.sizeBytes = 1024 * 1024; // sectors 0 to 2047
        drive.scanCurrentSector = drive.lastSector();
        driveList().append(drive);
        scanThreadList().append(new scan_tread(std::make_shared<ScriptedDrives>(script), drive.path, 0));
    }
    // The only worker, for drive index 0.
    scan_tread &thread() { return *scanThreadList().at(0); }

    std::shared_ptr<ReadScript> script = std::make_shared<ReadScript>();
};

} // namespace

TEST_F(ScanStart, BlockSizeAndRangeAreCheckedBeforeAScanStarts)
{
    const struct {
        const char *what;
        quint32 blockBytes;
        quint64 first;
        quint64 last;
        bool starts;
        quint32 storedBlock;
        quint64 storedLast;
    } cases[] = {
        { "whole drive", 65536, 0, 2047, true, 65536, 2047 },
        { "block size 0", 0, 0, 2047, false, 0, 0 },
        { "block size below one sector", 511, 0, 2047, false, 0, 0 },
        { "not a multiple of 512: whole sectors", 1000, 0, 2047, true, 512, 2047 },
        { "above a multiple of 512", 65536 + 100, 0, 2047, true, 65536, 2047 },
        { "largest block", MaxScanBlockBytes, 0, 2047, true, MaxScanBlockBytes, 2047 },
        { "block above the largest", MaxScanBlockBytes + 512, 0, 2047, false, 0, 0 },
        { "first sector above the last", 512, 10, 5, false, 0, 0 },
        { "last sector beyond the end: the drive's last", 512, 2000, 999999, true, 512, 2047 },
        { "first sector beyond the end", 512, 2048, 4000, false, 0, 0 },
        { "one sector", 512, 2047, 2047, true, 512, 2047 },
    };
    for (const auto &c : cases) {
        const int opensBefore = script->openCount();
        EXPECT_EQ(startScan(0, c.blockBytes, c.first, c.last), c.starts) << c.what;
        // Waits even for refused cases, so the next case never finds the drive busy.
        ASSERT_TRUE(thread().wait(60000));
        EXPECT_EQ(script->openCount() - opensBefore, c.starts ? 1 : 0) << c.what;
        if (c.starts) {
            EXPECT_EQ(thread().rangeBlockBytes(), c.storedBlock) << c.what;
            EXPECT_EQ(thread().rangeFirstSector(), c.first) << c.what;
            EXPECT_EQ(thread().rangeLastSector(), c.storedLast) << c.what;
        }
    }
}

TEST_F(ScanStart, IndexOutsideTheListOrARunningScanStartsNothing)
{
    // The list holds one drive, so indexes -1 and 1 are both outside it.
    EXPECT_FALSE(startScan(-1, 512, 0, 10));
    EXPECT_FALSE(startScan(1, 512, 0, 10));
    std::atomic_bool release { false };
    script->onRead = [&release](int) {
        while (!release)
            QThread::msleep(1);
    };
    ASSERT_TRUE(startScan(0, 512, 0, 10));
    // A start while the worker is busy is refused, and the running range stays 0 to 10.
    EXPECT_FALSE(startScan(0, 512, 100, 200));
    EXPECT_TRUE(formatScanStatus().startsWith(QStringLiteral("0;1;"))) << "state 1 while running";
    release = true;
    ASSERT_TRUE(thread().wait(60000));
    EXPECT_EQ(thread().rangeFirstSector(), 0u);
    EXPECT_EQ(script->openCount(), 1);
}

TEST_F(ScanStart, StatusShowsTheSavedLineUntilAScanRunsThenTheWorkersProgress)
{
    DriveRecord &drive = driveList()[0];
    drive.scanPercent = 42;
    drive.scanFirstSector = 7;
    drive.scanCurrentSector = 99;
    drive.scanTime = QDateTime(QDate(2024, 5, 1), QTime(13, 30), Qt::LocalTime);
    drive.badRanges = { { 50, 50 } };
    // Before any scan, the status is built from the drive record: time as yyMMddhhmm ss and bad
    // ranges as first-last.
    EXPECT_EQ(formatScanStatus(), QStringLiteral("0;0;42;7;99;240501133000;50-50"));

    // With 128-sector blocks from 256, sector 300 lies in the block 256 to 383. That whole block
    // is reported bad and copied into the drive list.
    script->badSectors = { 300 };
    ASSERT_TRUE(startScan(0, 65536, 256, 2047));
    ASSERT_TRUE(thread().wait(60000));
    const QString status = formatScanStatus();
    const QStringList fields = status.split(QLatin1Char(';'));
    ASSERT_EQ(fields.size(), 7) << status.toStdString();
    EXPECT_EQ(fields.mid(0, 5), QStringList({ "0", "0", "100", "256", "2047" }));
    EXPECT_EQ(fields.at(6), QStringLiteral("256-383"));
    EXPECT_EQ(driveList().at(0).badRanges, QVector<SectorRange>({ { 256, 383 } }));
}

TEST_F(ScanStart, FailedOpenShowsStateTwoUntilTheNextStart)
{
    // A failed open leaves state 2 with zero percent and sectors. The next successful start clears
    // it.
    script->openError = 5;
    ASSERT_TRUE(startScan(0, 512, 0, 10));
    ASSERT_TRUE(thread().wait(60000));
    EXPECT_TRUE(formatScanStatus().startsWith(QStringLiteral("0;2;0;0;0;")));
    script->openError = 0;
    ASSERT_TRUE(startScan(0, 512, 0, 10));
    ASSERT_TRUE(thread().wait(60000));
    EXPECT_TRUE(formatScanStatus().startsWith(QStringLiteral("0;0;100;0;10;")));
}

TEST_F(ScanStart, ClearingTheListStopsScansAndKeepsWhereTheyEnded)
{
    std::atomic_bool started { false };
    script->onRead = [&started](int) {
        started = true;
        // Each one-sector read sleeps 1 ms, so the scan is still running when the list is cleared.
        QThread::msleep(1);
    };
    ASSERT_TRUE(startScan(0, 512, 0, 2047));
    while (!started)
        QThread::msleep(1);
    // Clearing the list stops the worker and writes its position back into the drive record before
    // the workers are removed.
    clearScanThreads();
    const DriveRecord &drive = driveList().at(0);
    EXPECT_LT(drive.scanCurrentSector, 2047u) << "stopped after the block in progress";
    // With 512-byte blocks from sector 0, n reads leave the current sector at n − 1.
    EXPECT_EQ(drive.scanCurrentSector + 1, quint64(script->readsSoFar().size()));
    EXPECT_TRUE(scanThreadList().isEmpty());
}
