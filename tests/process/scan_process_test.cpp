// Surface scans and schedules of the real service over the protocol, across a restart.
#include "support/machine_file.h"
#include "support/service_process.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Removes the 11-character "STATSCAN]![" and returns one entry per drive. Fields inside an entry
// are separated by ';', and field 1 is the scan state.
QStringList scanEntries(ProtocolClient &client)
{
    const QString reply = client.request(QStringLiteral("GSTATSCAN"));
    EXPECT_TRUE(reply.startsWith(QStringLiteral("STATSCAN]![")));
    return reply.mid(11).split(QLatin1Char('|'));
}

// Polls GSTATSCAN until drive `drive`'s state is `state` (for at most two minutes).
QString waitForState(ProtocolClient &client, int drive, const QString &state)
{
    QElapsedTimer waited;
    waited.start();
    QString entry = scanEntries(client).value(drive);
    while (entry.section(QLatin1Char(';'), 1, 1) != state && waited.elapsed() < 120000) {
        QThread::msleep(20);
        entry = scanEntries(client).value(drive);
    }
    return entry;
}

} // namespace

TEST(ScanProcess, ScanResultsAndSchedulesSurviveARestart)
{
    // Drive 0 (64 MiB) has the unreadable sectors of the real-kernel rig; drive 1 reads slowly.
    MachineFile machine(
        QJsonArray { QJsonObject { { QStringLiteral("probe"), 0 }, { QStringLiteral("sizeBytes"), 64 * 1024 * 1024 },
                         { QStringLiteral("unreadableSectors"),
                             QJsonArray { QJsonArray { 4096, 4097 }, QJsonArray { 65536, 65536 } } } },
            QJsonObject { { QStringLiteral("probe"), 1 }, { QStringLiteral("sizeBytes"), 1024 * 1024 },
                { QStringLiteral("readDelayMs"), 5 } } });
    ServiceProcess service(machine.path());
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    waitForReadyGreeting(service.port());

    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(service.port()));
    client.greeting();
    // 131071 and 2047 are the last indexes when 64 MiB and 1 MiB are counted in 512-byte units, so
    // each scan runs to the end of its drive.
    EXPECT_EQ(client.request(QStringLiteral("STARTSCAN]![0]![65536]![0]![131071")), QStringLiteral("STARTEDSCAN]![0"));
    EXPECT_EQ(client.request(QStringLiteral("STARTSCAN]![1]![512]![100]![2047")), QStringLiteral("STARTEDSCAN]![1"));
    const QString done = waitForState(client, 0, QStringLiteral("0"));
    EXPECT_TRUE(done.startsWith(QStringLiteral("0;0;100;0;131071;"))) << done.toStdString();
    // Bad areas are reported as runs of 128: 4096-4223 covers sectors 4096 and 4097, and
    // 65536-65663 covers sector 65536.
    EXPECT_TRUE(done.endsWith(QStringLiteral(";4096-4223,65536-65663"))) << done.toStdString();
    EXPECT_EQ(client.request(QStringLiteral("STOPSCAN]![1")), QStringLiteral("STOPEDSCAN]![1"));
    const QString stopped = waitForState(client, 1, QStringLiteral("0"));
    EXPECT_TRUE(stopped.startsWith(QStringLiteral("1;0;"))) << stopped.toStdString();
    // Field 4 below 2047 shows the stopped scan ended before the last index.
    EXPECT_LT(stopped.section(QLatin1Char(';'), 4, 4).toULongLong(), 2047u) << stopped.toStdString();

    const QString weekly = client.request(QStringLiteral("SETSCANSCHED]![0~;3~;6~;240501~;020000"));
    // The reply repeats the whole schedule. The valid entry stays as sent, while the invalid date
    // is dropped and its time kept.
    const QString badDate = client.request(QStringLiteral("SETSCANSCHED]![1~;1~;0~;241341~;020000"));
    EXPECT_EQ(badDate, QStringLiteral("SCANSCHED]![0~;3~;6~;240501~;020000]![1~;1~;0~;~;020000"));
    client.request(QStringLiteral("DIS"));
    // Both final entries are kept so they can be compared after the restart.
    const QStringList before = { done, stopped };

    // Exit code 0 means the shutdown completed, and the comparison below relies on its saved
    // results.
    ASSERT_EQ(service.stop(), 0);
    ASSERT_TRUE(service.start(service.port())) << service.output().toStdString();
    waitForReadyGreeting(service.port());
    ProtocolClient again;
    ASSERT_TRUE(again.connectTo(service.port()));
    again.greeting();
    // The entries must come back character for character, bad-area list included.
    EXPECT_EQ(scanEntries(again), before);
    // The saved line holds one number for date and time: an invalid date takes the time along.
    EXPECT_EQ(again.request(QStringLiteral("GETSCANSCHED")),
        QStringLiteral("SCANSCHED]![0~;3~;6~;240501~;020000]![1~;1~;0~;~;"));
}

TEST(ScanProcess, UnopenableDriveShowsStateTwoUntilARestart)
{
    MachineFile machine(QJsonArray { QJsonObject { { QStringLiteral("probe"), 0 },
        { QStringLiteral("sizeBytes"), 1024 * 1024 }, { QStringLiteral("readDelayMs"), 0 } } });
    ServiceProcess service(machine.path());
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    waitForReadyGreeting(service.port());
    // Detected while it opened; refused from now on.
    machine.write(QJsonArray { QJsonObject { { QStringLiteral("probe"), 0 }, { QStringLiteral("opens"), false },
        { QStringLiteral("sizeBytes"), 1024 * 1024 } } });
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(service.port()));
    client.greeting();
    client.request(QStringLiteral("STARTSCAN]![0]![512]![0]![2047"));
    // The refused open shows as state 2, with progress and range fields at zero.
    const QString failed = waitForState(client, 0, QStringLiteral("2"));
    EXPECT_TRUE(failed.startsWith(QStringLiteral("0;2;0;0;0;"))) << failed.toStdString();
    client.request(QStringLiteral("DIS"));
    ASSERT_EQ(service.stop(), 0);
    // Without "opens" the drive opens again, so the restarted service can reach it.
    machine.write(
        QJsonArray { QJsonObject { { QStringLiteral("probe"), 0 }, { QStringLiteral("sizeBytes"), 1024 * 1024 } } });
    ASSERT_TRUE(service.start(service.port()));
    waitForReadyGreeting(service.port());
    ProtocolClient again;
    ASSERT_TRUE(again.connectTo(service.port()));
    again.greeting();
    // Only the state changes after the restart: "0;2;0;0;0;..." must come back as "0;0;0;0;0;...".
    EXPECT_EQ(scanEntries(again).value(0), QString(failed).replace(0, 3, QStringLiteral("0;0")));
}
