// Scan schedules: SETSCANSCHED parsing, the GETSCANSCHED text, the saved drive line, the due test
// of the 42-second window and the tick that starts scheduled scans.
#include "support/drive_list_test.h"
#include "support/scripted_drives.h"

#include "common/trace_hook.h"
#include "service/config/configuration.h"
#include "service/config/drive_lines.h"
#include "service/config/ini_file.h"
#include "service/scan/scan_schedule.h"
#include "service/scan/scan_scheduler.h"
#include "service/scan/scan_tread.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Builds a local-time instant, with optional milliseconds for the window-edge cases.
QDateTime at(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::LocalTime);
}

// A 1 MiB drive (sectors 0 to 2047) with only the schedule fields set: period, weekday, date and
// time.
DriveRecord scheduled(int period, int weekday, const QDate &date, const QTime &time)
{
    DriveRecord drive;
    drive.sizeBytes = 1024 * 1024;
    drive.schedPeriod = period;
    drive.schedWeekday = weekday;
    drive.schedDate = date;
    drive.schedTime = time;
    return drive;
}

class ScanSchedule : public DriveListTest {
protected:
    void SetUp() override
    {
        DriveListTest::SetUp();
        // Two drives, /dev/sda and /dev/sdb, each with period 0 and last scheduled sector 2047.
        // Each has a worker reading through the shared script, so openCount counts scans on both.
        for (int i = 0; i < 2; ++i) {
            DriveRecord drive = scheduled(0, 0, QDate(2024, 1, 1), QTime(1, 2, 3));
            drive.path = QStringLiteral("/dev/sd%1").arg(QChar('a' + i));
            drive.schedLastSector = drive.lastSector();
            driveList().append(drive);
            scanThreadList().append(new scan_tread(std::make_shared<ScriptedDrives>(script), drive.path, i));
        }
    }
    void TearDown() override
    {
        setTraceSink({});
        DriveListTest::TearDown();
    }
    // Waits on every worker. A worker that never started returns at once, so this also works after
    // ticks that start nothing.
    bool waitForScans()
    {
        for (scan_tread *thread : scanThreadList()) {
            if (!thread->wait(60000))
                return false;
        }
        return true;
    }

    std::shared_ptr<ReadScript> script = std::make_shared<ReadScript>();
};

} // namespace

TEST_F(ScanSchedule, SetScanSchedReadsEveryFieldByTheParsingRules)
{
    const struct {
        const char *text;
        bool applied;
        const char *entry; // GETSCANSCHED entry of drive 0 afterwards
    } cases[] = {
        { "0~;2~;0~;240501~;020000", true, "0~;2~;0~;240501~;020000" },
        { "0~;3~;6~;991231~;235959", true, "0~;3~;6~;991231~;235959" },
        { "0~;1~;3~;241302~;020000", true, "0~;1~;3~;~;020000" }, // month 13
        { "0~;1~;3~;240230~;250000", true, "0~;1~;3~;~;" }, // 30 February, hour 25
        { "0~;x~;y~;2405~;0200", true, "0~;0~;0~;~;020000" }, // short texts: missing pairs are 0
        { "0~;7~;-2~;24+501~;1a0000", true, "0~;7~;-2~;~;000000" }, // kept as given; "+5" and "1a" are 0
        { "0~;2~;0~;240501", false, "0~;0~;0~;240101~;010203" },
        { "0~;2~;0~;240501~;020000~;1", false, "0~;0~;0~;240101~;010203" },
        { "2~;2~;0~;240501~;020000", false, "0~;0~;0~;240101~;010203" },
        { "-1~;2~;0~;240501~;020000", false, "0~;0~;0~;240101~;010203" },
        { "a~;2~;0~;240501~;020000", false, "0~;0~;0~;240101~;010203" },
    };
    for (const auto &c : cases) {
        DriveRecord &drive = driveList()[0];
        // Each case starts from the same schedule, so a rejected line can be told apart from one
        // that was applied.
        drive = scheduled(0, 0, QDate(2024, 1, 1), QTime(1, 2, 3));
        EXPECT_EQ(parseSetScanSched(QString::fromLatin1(c.text)), c.applied) << c.text;
        // Element 1 of the "]![" split is drive 0's entry, the one every case targets.
        EXPECT_EQ(formatScanSchedule().split(QStringLiteral("]![")).value(1), QString::fromLatin1(c.entry)) << c.text;
    }
}

TEST_F(ScanSchedule, SetScanSchedSavesAtOnceAndTracesItsInput)
{
    QStringList traces;
    setTraceSink([&traces](const QString &line) { traces << line; });
    ASSERT_TRUE(parseSetScanSched(QStringLiteral("1~;1~;0~;240230~;020000")));
    // The first trace line gives the field count and the raw input.
    EXPECT_EQ(traces.value(0), QStringLiteral("parseSetScanSched Numbers of params: 5 Line: 1~;1~;0~;240230~;020000"));
    // A schedule with an invalid date is saved with the seconds of no date-time at all.
    QStringList lines;
    ASSERT_TRUE(readIniLines(lines));
    // Written to the ini file as soon as the line parses. The last field is 4294967295 = 2^32 − 1,
    // used because 30 February is not a date.
    EXPECT_TRUE(lines.contains(QStringLiteral("disk=1!0!2047!1!0!4294967295"))) << lines.join('\n').toStdString();
}

TEST(ScanScheduleLine, InvalidDateOrTimeIsSavedAsTheLargestSecondsAndNeverComesBack)
{
    const QDate may1(2024, 5, 1);
    const QTime two(2, 0, 0);
    // A valid date-time saves as its epoch seconds in local time.
    EXPECT_EQ(scheduleSeconds(may1, two), quint64(QDateTime(may1, two, Qt::LocalTime).toSecsSinceEpoch()));
    EXPECT_EQ(scheduleSeconds(QDate(), two), InvalidScheduleSeconds);
    EXPECT_EQ(scheduleSeconds(may1, QTime()), InvalidScheduleSeconds);
    // Dates outside the range that fits below InvalidScheduleSeconds, in 2107 or before 1970, also
    // give InvalidScheduleSeconds.
    EXPECT_EQ(scheduleSeconds(QDate(2107, 1, 1), two), InvalidScheduleSeconds);
    EXPECT_EQ(scheduleSeconds(QDate(1969, 12, 30), two), InvalidScheduleSeconds);

    // The reserved value, an empty text, non-numbers, a negative number and a number past 32 bits.
    // Each still applies the line but clears both date and time.
    for (const char *seconds : { "4294967295", "", "x", "-5", "99999999999" }) {
        QVector<DriveRecord> drives(1);
        drives[0].schedDate = may1;
        drives[0].schedTime = two;
        ASSERT_TRUE(applyDriveLine(QStringLiteral("disk=0!0!100!2!0!") + QLatin1String(seconds), drives));
        EXPECT_FALSE(drives[0].schedDate.isValid()) << seconds;
        EXPECT_FALSE(drives[0].schedTime.isValid()) << seconds;
    }
}

TEST(ScanScheduleDue, TheWindowReachesFortyTwoSecondsAheadAcrossMidnight)
{
    // Period 1 is once on a date, 2 is daily, and 3 is weekly, where weekday 0 is Monday and 6 is
    // Sunday.
    const QDate friday(2024, 5, 3); // a Friday; 5 May 2024 is a Sunday
    const struct {
        const char *what;
        DriveRecord drive;
        QDateTime now;
        bool due;
    } cases[] = {
        { "daily, 42 s before", scheduled(2, 0, {}, QTime(10, 0, 0)), at(2024, 5, 3, 9, 59, 18), true },
        { "daily, just over 42 s before", scheduled(2, 0, {}, QTime(10, 0, 0)), at(2024, 5, 3, 9, 59, 17, 999), false },
        { "daily, at the time", scheduled(2, 0, {}, QTime(10, 0, 0)), at(2024, 5, 3, 10, 0, 0), true },
        { "daily, just after", scheduled(2, 0, {}, QTime(10, 0, 0)), at(2024, 5, 3, 10, 0, 0, 1), false },
        { "00:00:10 from midnight", scheduled(2, 0, {}, QTime(0, 0, 10)), at(2024, 5, 3, 0, 0, 0), true },
        { "00:00:10 from the evening before", scheduled(2, 0, {}, QTime(0, 0, 10)), at(2024, 5, 2, 23, 59, 40), true },
        { "00:00:10 from 23:59:20", scheduled(2, 0, {}, QTime(0, 0, 10)), at(2024, 5, 2, 23, 59, 20), false },
        { "23:59:59 from 23:59:30", scheduled(2, 0, {}, QTime(23, 59, 59)), at(2024, 5, 2, 23, 59, 30), true },
        { "weekly Sunday on Sunday", scheduled(3, 6, {}, QTime(8, 0, 0)), at(2024, 5, 5, 7, 59, 50), true },
        { "weekly Sunday on Saturday", scheduled(3, 6, {}, QTime(8, 0, 0)), at(2024, 5, 4, 7, 59, 50), false },
        { "weekly Monday on Monday", scheduled(3, 0, {}, QTime(8, 0, 0)), at(2024, 5, 6, 7, 59, 50), true },
        { "weekly Sunday 00:00:05 from Saturday night", scheduled(3, 6, {}, QTime(0, 0, 5)), at(2024, 5, 4, 23, 59, 50),
            true },
        { "weekly Saturday 00:00:05 from Saturday night", scheduled(3, 5, {}, QTime(0, 0, 5)),
            at(2024, 5, 4, 23, 59, 50), false },
        { "once on its day", scheduled(1, 0, friday, QTime(12, 0, 0)), at(2024, 5, 3, 11, 59, 30), true },
        { "once a day early", scheduled(1, 0, friday, QTime(12, 0, 0)), at(2024, 5, 2, 11, 59, 30), false },
        { "once just after midnight", scheduled(1, 0, friday, QTime(0, 0, 20)), at(2024, 5, 2, 23, 59, 50), true },
        { "once with an invalid date", scheduled(1, 0, {}, QTime(12, 0, 0)), at(2024, 5, 3, 11, 59, 30), false },
        { "daily with an invalid time", scheduled(2, 0, friday, {}), at(2024, 5, 3, 0, 0, 0), false },
        { "period 0", scheduled(0, 0, friday, QTime(12, 0, 0)), at(2024, 5, 3, 11, 59, 30), false },
        { "period 4", scheduled(4, 0, friday, QTime(12, 0, 0)), at(2024, 5, 3, 11, 59, 30), false },
        { "period -1", scheduled(-1, 0, friday, QTime(12, 0, 0)), at(2024, 5, 3, 11, 59, 30), false },
    };
    for (const auto &c : cases) {
        QDateTime occurrence;
        EXPECT_EQ(scheduledScanDue(c.drive, c.now, occurrence), c.due) << c.what;
        if (c.due) {
            // The occurrence returned is the upcoming scheduled instant, never one already past.
            EXPECT_GE(occurrence, c.now) << c.what;
            EXPECT_EQ(occurrence.time(), c.drive.schedTime) << c.what;
        }
    }
}

TEST_F(ScanSchedule, DueTickStartsAWholeDriveScanWithQuarterMegabyteBlocksOncePerOccurrence)
{
    DriveRecord &drive = driveList()[0];
    drive.schedPeriod = 2;
    drive.schedTime = QTime(0, 0, 10);
    // Ticks 20 s apart around midnight: three see the time, the scan of this small drive ends
    // between them, and only the first starts it.
    for (const QDateTime &now : { at(2024, 5, 2, 23, 59, 20), at(2024, 5, 2, 23, 59, 40), at(2024, 5, 3, 0, 0, 0) }) {
        runScanScheduler(now);
        ASSERT_TRUE(waitForScans());
    }
    EXPECT_EQ(script->openCount(), 1);
    const scan_tread &thread = *scanThreadList().at(0);
    EXPECT_EQ(thread.rangeBlockBytes(), ScheduledScanBlockBytes);
    EXPECT_EQ(thread.rangeFirstSector(), 0u);
    EXPECT_EQ(thread.rangeLastSector(), 2047u);
    // The next day's occurrence starts it again.
    runScanScheduler(at(2024, 5, 3, 23, 59, 40));
    ASSERT_TRUE(waitForScans());
    EXPECT_EQ(script->openCount(), 2);
}

TEST_F(ScanSchedule, RunningScanIsLeftAloneAndTheNextTickInTheWindowStartsIt)
{
    std::atomic_bool release { false };
    // The read hook blocks until release is set, so the manual scan is still running when the
    // first tick arrives.
    script->onRead = [&release](int) {
        while (!release)
            QThread::msleep(1);
    };
    ASSERT_TRUE(startScan(0, 512, 0, 0)); // a manual scan runs
    DriveRecord &drive = driveList()[0];
    drive.schedPeriod = 2;
    drive.schedTime = QTime(10, 0, 0);
    // 40 s before 10:00:00 the schedule is due, but the drive is busy, so it is skipped, not
    // queued. The block size still shows the manual 512.
    runScanScheduler(at(2024, 5, 3, 9, 59, 20));
    release = true;
    ASSERT_TRUE(waitForScans());
    EXPECT_EQ(script->openCount(), 1);
    EXPECT_EQ(scanThreadList().at(0)->rangeBlockBytes(), 512u);
    // 20 s before, still inside the same window, the idle drive now starts its scheduled scan.
    runScanScheduler(at(2024, 5, 3, 9, 59, 40));
    ASSERT_TRUE(waitForScans());
    EXPECT_EQ(script->openCount(), 2);
    EXPECT_EQ(scanThreadList().at(0)->rangeBlockBytes(), ScheduledScanBlockBytes);
}

TEST_F(ScanSchedule, TickTracesEachScheduleItLooksAt)
{
    QStringList traces;
    setTraceSink([&traces](const QString &line) { traces << line; });
    driveList()[0] = scheduled(1, 0, QDate(2024, 5, 3), QTime(12, 0, 0));
    driveList()[1] = scheduled(3, 6, QDate(2024, 5, 3), QTime(12, 0, 30));
    // 11:59:40.500 plus 42 s prints as 12:00:22. Drive 0's once-schedule for 12:00:00 is due.
    // Drive 1's Sunday (6) schedule is not, as the trace shows this Friday as dayofweek=5.
    runScanScheduler(at(2024, 5, 3, 11, 59, 40, 500));
    ASSERT_TRUE(waitForScans());
    EXPECT_EQ(traces.value(0),
        QStringLiteral(
            "checkScanScheduler() id=0 dt=05/03/2024 tm=12:00:00 cdt=05/03/2024 ctm=11:59:40 tm90=12:00:22"));
    // Once it is due, the tick traces the drive it starts, with its whole range 0 to 2047 and no
    // scan running.
    EXPECT_EQ(traces.value(1), QStringLiteral("device ID=0 procIsRunning=0 fSec=0 lSec=2047"));
    EXPECT_TRUE(traces.contains(
        QStringLiteral("checkScanScheduler() id=1 day=6 dayofweek=5 tm=12:00:30 ctm=11:59:40 tm90=12:00:22")));
    traces.clear();
    // A daily schedule traces only times, and a period-0 drive is not traced at all.
    driveList()[0] = scheduled(2, 0, {}, QTime(3, 0, 0));
    driveList()[1] = scheduled(0, 0, {}, QTime(3, 0, 0));
    runScanScheduler(at(2024, 5, 3, 11, 59, 40));
    EXPECT_EQ(
        traces, QStringList({ QStringLiteral("checkScanScheduler() id=0 tm=03:00:00 ctm=11:59:40 tm90=12:00:22") }));
}
