// STARTSCAN, STOPSCAN, GSTATSCAN, SETSCANSCHED and the scheduler slot through the dispatcher of a
// service on a simulated machine.
#include "daemon_fixture.h"
#include "support/machine_file.h"

#include "service/disk/drive_record.h"
#include "service/scan/scan_scheduler.h"
#include "service/scan/scan_tread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Drive 0: 1 MiB whose reads take 5 ms each, with one unreadable sector; drive 1: 64 KiB.
QJsonArray slowDrives()
{
    // 1 MiB is 2048 sectors (0 to 2047), and 65536 bytes is 128 sectors (0 to 127). At 5 ms per
    // read, a 512-byte-block scan of drive 0 takes about 2048 × 5 ms ≈ 10 s, which leaves time to
    // stop it part-way.
    return { QJsonObject { { QStringLiteral("probe"), 0 }, { QStringLiteral("sizeBytes"), 1024 * 1024 },
                 { QStringLiteral("readDelayMs"), 5 },
                 { QStringLiteral("unreadableSectors"), QJsonArray { QJsonArray { 3, 3 } } } },
        QJsonObject { { QStringLiteral("probe"), 1 }, { QStringLiteral("sizeBytes"), 65536 } } };
}

class ScanCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Detection runs asynchronously, so the event loop is pumped for up to 30 s until the
        // service reports it is done and both drives are listed.
        fixture = std::make_unique<DaemonFixture>(simulatedMachineBackends(machine.path()));
        QElapsedTimer waited;
        waited.start();
        while (fixture->daemon->isDetecting() && waited.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(fixture->daemon->isDetecting());
        ASSERT_EQ(driveList().size(), 2);
    }
    void TearDown() override
    {
        // Restores the default scheduler clock, because one test replaces it. The fixture goes
        // before the shared drive list is cleared.
        setScanSchedulerClock({});
        fixture.reset();
        driveList().clear();
    }
    // Fields are drive, state, percent, first sector, current sector, time stamp and bad ranges.
    // An unknown drive index gives one empty field.
    QStringList status(int drive) { return statusEntries().value(drive).split(QLatin1Char(';')); }
    QStringList statusEntries()
    {
        const QString reply = fixture->ask(QStringLiteral("GSTATSCAN"));
        EXPECT_TRUE(reply.startsWith(QStringLiteral("STATSCAN]![")));
        // 11 is the length of the "STATSCAN]![" prefix, and entries for separate drives are joined
        // by '|'.
        return reply.mid(11).split(QLatin1Char('|'));
    }
    // Polls GSTATSCAN until `done` holds for drive `drive`'s fields, for at most a minute.
    template <typename Done> QStringList waitForStatus(int drive, Done done)
    {
        QElapsedTimer waited;
        waited.start();
        QStringList fields = status(drive);
        // On timeout the last fields are still returned, so the caller's EXPECTs report what was
        // seen.
        while (!done(fields) && waited.elapsed() < 60000) {
            QThread::msleep(5);
            fields = status(drive);
        }
        return fields;
    }

    MachineFile machine { slowDrives() };
    std::unique_ptr<DaemonFixture> fixture;
};

} // namespace

TEST_F(ScanCommands, NeverScannedDrivesShowTheirWholeRangeAnd1980)
{
    // A never-scanned drive shows state 0, 0 %, first 0, current at its last sector (2047 and
    // 127), and the time 800101000000, i.e. 1980-01-01 00:00:00 in yyMMddhhmmss form.
    EXPECT_EQ(statusEntries(), QStringList({ "0;0;0;0;2047;800101000000", "1;0;0;0;127;800101000000" }));
}

TEST_F(ScanCommands, StatusDuringAScanGrowsAndStopLeavesTheBlockPosition)
{
    // Drive 0 with 512-byte blocks, sectors 0 to 2047.
    EXPECT_EQ(fixture->ask(QStringLiteral("STARTSCAN]![0]![512]![0]![2047")), QStringLiteral("STARTEDSCAN]![0"));
    // Past the unreadable sector 3: the worker's own fields, no longer the never-scanned ones.
    const QStringList early = waitForStatus(0, [](const QStringList &f) { return f.value(6) == "3-3"; });
    EXPECT_EQ(early.value(1), QStringLiteral("1"));
    EXPECT_EQ(early.value(6), QStringLiteral("3-3"));
    const QStringList later = waitForStatus(
        0, [&early](const QStringList &f) { return f.value(4).toULongLong() > early.value(4).toULongLong(); });
    EXPECT_EQ(later.value(1), QStringLiteral("1"));
    EXPECT_GE(later.value(2).toInt(), early.value(2).toInt());

    EXPECT_EQ(fixture->ask(QStringLiteral("STOPSCAN]![0")), QStringLiteral("STOPEDSCAN]![0"));
    const QStringList stopped = waitForStatus(0, [](const QStringList &f) { return f.value(1) == "0"; });
    ASSERT_EQ(stopped.value(1), QStringLiteral("0"));
    const quint64 current = stopped.value(4).toULongLong();
    EXPECT_LT(current, 2047u);
    // Percent is the current sector over 2047, truncated. For example, current 1023 gives
    // int(49.97) = 49.
    EXPECT_EQ(stopped.value(2).toInt(), int(current * (100.0 / 2047)));
    EXPECT_EQ(stopped.value(6), QStringLiteral("3-3"));
    // A short pause, to show the stored position does not drift after the worker has stopped.
    QThread::msleep(20);
    EXPECT_EQ(status(0), stopped) << "nothing moves after the stop";

    // A new scan from the next sector continues where the stopped one ended.
    fixture->ask(QStringLiteral("STARTSCAN]![0]![65536]![%1]![2047").arg(current + 1));
    // With 65536-byte blocks the rest of the drive goes quickly. At the end the scan shows state
    // 0, 100 %, the new first sector, and current 2047.
    const QStringList resumed = waitForStatus(0, [](const QStringList &f) { return f.value(1) == "0"; });
    EXPECT_EQ(resumed.mid(1, 4), QStringList({ "0", "100", QString::number(current + 1), "2047" }));
}

TEST_F(ScanCommands, RefusedOrMalformedStartsReplyAlikeAndStartNothing)
{
    // Each request is bad in a different way: a zero, too small or non-numeric block size, a
    // reversed range, a first sector past sector 127, or non-numeric or negative numbers.
    const char *requests[] = {
        "STARTSCAN]![1]![0]![0]![127", // block size 0
        "STARTSCAN]![1]![256]![0]![127", // below one sector
        "STARTSCAN]![1]![65536]![100]![10", // first above last
        "STARTSCAN]![1]![65536]![128]![500", // first beyond the drive
        "STARTSCAN]![1]![65536]![x]![127",
        "STARTSCAN]![1]![abc]![0]![127",
        "STARTSCAN]![1]![65536]![0]![-1",
        "STARTSCAN]![1]![-512]![0]![127",
    };
    for (const char *request : requests) {
        // The reply is the same as for an accepted start, so only hasProgress tells that nothing
        // ran.
        EXPECT_EQ(fixture->ask(QString::fromLatin1(request)), QStringLiteral("STARTEDSCAN]![1")) << request;
        EXPECT_FALSE(scanThreadList().at(1)->hasProgress()) << request;
    }
    // A last sector far past the end is accepted and cut down to 127, the drive's last sector.
    EXPECT_EQ(fixture->ask(QStringLiteral("STARTSCAN]![1]![65536]![0]![999999")), QStringLiteral("STARTEDSCAN]![1"));
    ASSERT_TRUE(scanThreadList().at(1)->wait(60000));
    EXPECT_EQ(status(1).mid(0, 5), QStringList({ "1", "0", "100", "0", "127" })) << "clamped to the drive's end";
}

TEST_F(ScanCommands, RedetectionKeepsTheResultsOfScansSinceTheLastSave)
{
    fixture->ask(QStringLiteral("STARTSCAN]![1]![65536]![0]![127"));
    ASSERT_TRUE(scanThreadList().at(1)->wait(60000));
    // The whole status entry, time stamp included, is kept so it can be compared after
    // redetection.
    const QString scanned = statusEntries().value(1);
    ASSERT_TRUE(scanned.startsWith(QStringLiteral("1;0;100;0;127;"))) << scanned.toStdString();
    EXPECT_EQ(fixture->ask(QStringLiteral("RESET")), QStringLiteral("RESET_OK"));
    QElapsedTimer waited;
    waited.start();
    // RESET starts detection again, so the test waits for it the same way SetUp does.
    while (fixture->daemon->isDetecting() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(statusEntries().value(1), scanned);
}

TEST_F(ScanCommands, ScheduleSetOverTheProtocolFiresFromTheSchedulerSlot)
{
    // Sets drive 1 to period 2 (daily), weekday 0, date 240501 and time 02:00:00. The reply lists
    // every drive's schedule, drive 0's still all zero and drive 1's as given.
    const QString reply = fixture->ask(QStringLiteral("SETSCANSCHED]![1~;2~;0~;240501~;020000"));
    EXPECT_TRUE(reply.startsWith(QStringLiteral("SCANSCHED]![0~;0~;0~;")));
    EXPECT_TRUE(reply.endsWith(QStringLiteral("]![1~;2~;0~;240501~;020000"))) << reply.toStdString();
    EXPECT_EQ(fixture->ask(QStringLiteral("GETSCANSCHED")), reply);

    // 01:59:30 is 30 s before 02:00:00, inside the 42-second window, so the tick that follows
    // starts drive 1 only.
    setScanSchedulerClock([] { return QDateTime(QDate(2024, 6, 1), QTime(1, 59, 30), Qt::LocalTime); });
    fixture->daemon->checkScanScheduler();
    scan_tread *thread = scanThreadList().at(1);
    ASSERT_TRUE(thread->wait(60000));
    ASSERT_TRUE(thread->hasProgress());
    // Scheduled scans use 262144-byte (quarter-megabyte) blocks over the whole drive, sectors 0 to
    // 127.
    EXPECT_EQ(thread->rangeBlockBytes(), 262144u);
    EXPECT_EQ(status(1).mid(0, 5), QStringList({ "1", "0", "100", "0", "127" }));
    EXPECT_FALSE(scanThreadList().at(0)->hasProgress());
}
