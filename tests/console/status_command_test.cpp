// tarnwatch-status against the simulated file server, the failing drive and a dead port.
#include "console/console_test_support.h"
#include "support/service_process.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// An exitCode of -1 marks a run that timed out or did not exit normally.
struct StatusRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the status binary with the given arguments and returns its exit code and both output
// streams, decoded as UTF-8.
StatusRun runStatus(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(TARNWATCH_STATUS_BINARY), arguments);
    StatusRun run;
    // Waiting in the event loop lets a stand-in service of this process answer.
    QEventLoop loop;
    // The loop quits when the process finishes or after 60 s, whichever comes first.
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // This check comes first because finished would never quit the loop once the process has
    // stopped, and the test would then wait out the whole 60 s.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // A process still running here means the timer ended the loop. It is killed and reaped, and
    // the run returns exit code -1 with no output.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash yields -1, which never matches an expected exit code from 0 to 3.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QString target(quint16 port)
{
    // Hosts are given to the binary as host:port, and the test services listen on the IPv4
    // loopback.
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

} // namespace

class StatusCommand : public ::testing::Test {
protected:
    // Both simulated services start once for the whole suite, from the named machine descriptions.
    // Each must send its ready greeting within 90 s before any test uses its port.
    static void SetUpTestSuite()
    {
        s_server = new ServiceProcess(QStringLiteral("server.json"));
        s_failing = new ServiceProcess(QStringLiteral("failing-drive.json"));
        // If a service fails to start, its own output is printed to show why.
        ASSERT_TRUE(s_server->start()) << s_server->output().constData();
        ASSERT_TRUE(s_failing->start()) << s_failing->output().constData();
        ASSERT_FALSE(waitForReadyGreeting(s_server->port(), 90000).isEmpty());
        ASSERT_FALSE(waitForReadyGreeting(s_failing->port(), 90000).isEmpty());
    }
    static void TearDownTestSuite()
    {
        // Stops and deletes both services so that neither child process outlives the suite.
        for (ServiceProcess *service : { s_server, s_failing }) {
            service->stop();
            delete service;
        }
        s_server = s_failing = nullptr;
    }

    static ServiceProcess *s_server;
    static ServiceProcess *s_failing;
};

ServiceProcess *StatusCommand::s_server = nullptr;
ServiceProcess *StatusCommand::s_failing = nullptr;

TEST_F(StatusCommand, HealthyServerPrintsATableAndExitsZero)
{
    const StatusRun run = runStatus({ target(s_server->port()) });
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The ten lines are the host line, the column header, and one row for each of this machine's
    // eight disks.
    ASSERT_EQ(lines.size(), 10) << run.out.toStdString();
    EXPECT_TRUE(lines.at(0).startsWith(target(s_server->port())));
    // The host line starts with host:port and ends with the host's overall status.
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("  OK")));
    EXPECT_EQ(lines.at(1).split(QLatin1Char(' '), Qt::SkipEmptyParts),
        QStringList({ "Disk", "Model", "Serial", "Health", "Status", "Temperature", "Power-on" }));
    EXPECT_TRUE(lines.at(2).contains(QStringLiteral("Corran Velo 240")));
    EXPECT_TRUE(lines.at(2).contains(QStringLiteral("CV240-1B04C77E")));
    EXPECT_TRUE(lines.at(2).contains(QStringLiteral("31 °C")));
    EXPECT_TRUE(lines.at(2).contains(QStringLiteral("27410 h")));
    // The drive whose S.M.A.R.T. read hangs has no data.
    EXPECT_TRUE(lines.at(5).contains(QStringLiteral("HV8E2020B0192")));
    EXPECT_TRUE(lines.at(5).contains(QStringLiteral("NO DATA")));
}

TEST_F(StatusCommand, FailingDriveIsAnAlarmInTextAndJson)
{
    const StatusRun text = runStatus({ target(s_failing->port()) });
    // An alarm on any disk sets exit code 2, the same in text and in JSON.
    EXPECT_EQ(text.exitCode, 2) << text.out.toStdString();
    EXPECT_TRUE(text.out.section(QLatin1Char('\n'), 0, 0).endsWith(QStringLiteral("  ALARM")))
        << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("BM1K-3R77Q014")));

    const StatusRun json = runStatus({ QStringLiteral("--json"), target(s_failing->port()) });
    EXPECT_EQ(json.exitCode, 2);
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    EXPECT_EQ(root.value(QStringLiteral("exitCode")).toInt(), 2);
    const QJsonObject host = root.value(QStringLiteral("hosts")).toArray().at(0).toObject();
    EXPECT_TRUE(host.value(QStringLiteral("reachable")).toBool());
    EXPECT_EQ(host.value(QStringLiteral("status")).toString(), QStringLiteral("ALARM"));
    // The JSON gives a host's status both as text and as a number; ALARM is 3.
    EXPECT_EQ(host.value(QStringLiteral("statusCode")).toInt(), 3);
    const QJsonObject disk = host.value(QStringLiteral("disks")).toArray().at(0).toObject();
    EXPECT_EQ(disk.value(QStringLiteral("model")).toString(), QStringLiteral("Brightmoor BM-1000LT"));
    EXPECT_EQ(disk.value(QStringLiteral("serial")).toString(), QStringLiteral("BM1K-3R77Q014"));
    EXPECT_EQ(disk.value(QStringLiteral("status")).toString(), QStringLiteral("ALARM"));
    EXPECT_EQ(disk.value(QStringLiteral("temperatureC")).toInt(), 68);
    // Health is checked only for being a number, not for its value.
    EXPECT_TRUE(disk.value(QStringLiteral("healthPercent")).isDouble());
    EXPECT_EQ(disk.value(QStringLiteral("powerOnHours")).toInt(), 43512);
}

TEST_F(StatusCommand, DeadPortIsUnreachableAndEveryHostIsReported)
{
    // Nothing listens on a port from freePort, so connecting to it is refused.
    const quint16 dead = ServiceProcess::freePort();
    const StatusRun text = runStatus({ target(s_server->port()), target(dead) });
    // One unreachable host sets exit code 2 even though the other host is healthy, and the healthy
    // host's disks are still printed.
    EXPECT_EQ(text.exitCode, 2);
    EXPECT_TRUE(text.out.contains(QStringLiteral("%1  NOT CONNECTED\n").arg(target(dead)))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QStringLiteral("The connection was refused by the host.")));
    EXPECT_TRUE(text.out.contains(QStringLiteral("Corran Velo 240")));

    const StatusRun json = runStatus({ QStringLiteral("--json"), target(s_server->port()), target(dead) });
    EXPECT_EQ(json.exitCode, 2);
    const QJsonArray hosts
        = QJsonDocument::fromJson(json.out.toUtf8()).object().value(QStringLiteral("hosts")).toArray();
    // Hosts appear in the order they were given on the command line, reachable or not.
    ASSERT_EQ(hosts.size(), 2) << json.out.toStdString();
    EXPECT_EQ(hosts.at(0).toObject().value(QStringLiteral("disks")).toArray().size(), 8);
    const QJsonObject unreachable = hosts.at(1).toObject();
    EXPECT_FALSE(unreachable.value(QStringLiteral("reachable")).toBool());
    EXPECT_EQ(unreachable.value(QStringLiteral("port")).toInt(), dead);
    // A refused connection is reported with errorCode 3 and its message.
    EXPECT_EQ(unreachable.value(QStringLiteral("errorCode")).toInt(), 3);
    EXPECT_TRUE(
        unreachable.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("The connection was refused")));
}

// A plain test, not the fixture, because usage and argument errors need no service.
TEST(StatusCommandLine, HelpAndWrongCommandLines)
{
    const StatusRun help = runStatus({ QStringLiteral("--help") });
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: tarnwatch-status ")));
    struct Case {
        QStringList arguments;
        const char *says;
    };
    // Each bad command line must exit 3, write a message naming the fault to stderr, and print
    // nothing to stdout.
    const std::vector<Case> cases {
        { {}, "name at least one HOST" },
        { { QStringLiteral("--verbose"), QStringLiteral("nas") }, "unknown option \"--verbose\"" },
        { { QStringLiteral("nas:0") }, "port \"0\" is not a number from 1 to 65535" },
        { { QStringLiteral("nas:http") }, "port \"http\" is not a number" },
        { { QStringLiteral(":5000") }, "\":5000\" names no host" },
        { { QStringLiteral("[::1") }, "lacks its closing" },
        { { QStringLiteral("--timeout"), QStringLiteral("0"), QStringLiteral("nas") }, "--timeout needs" },
    };
    for (const Case &c : cases) {
        // Any failure in the loop is labelled with the message that case expects.
        SCOPED_TRACE(c.says);
        const StatusRun run = runStatus(c.arguments);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.says))) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST_F(StatusCommand, WarningExitsOneAndAnAlarmElsewhereWins)
{
    // This scripted service lives in this process and can answer only while runStatus runs the
    // event loop.
    ScriptedService warning;
    warning.greeting = fakeGreeting(2);
    // The one device record is named Warm and shows 57 °C; the WARNING status comes from its
    // fields.
    warning.reply(QStringLiteral("ALLDEVINFO"),
        { QStringLiteral("ALLDEVINFO_OK]![") + fakeDeviceRecord(QStringLiteral("Warm"), 2, 57) });
    const StatusRun alone = runStatus({ target(warning.port()) });
    EXPECT_EQ(alone.exitCode, 1) << alone.out.toStdString() << alone.err.toStdString();
    EXPECT_TRUE(alone.out.contains(QStringLiteral("WARNING")));
    EXPECT_TRUE(alone.out.contains(QStringLiteral("57 °C")));
    // The exit code follows the worst host: warning plus alarm gives 2, and warning plus healthy
    // gives 1.
    EXPECT_EQ(runStatus({ target(warning.port()), target(s_failing->port()) }).exitCode, 2);
    EXPECT_EQ(runStatus({ target(warning.port()), target(s_server->port()) }).exitCode, 1);
}
