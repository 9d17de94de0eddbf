// The configurator's window against the real service program: the hive's values in the boxes,
// Apply with the service stopped and running, and a missing service program.
#include "configurator/tw_serv_config.h"
#include "configurator_fixture.h"
#include "platform/service_manager.h"

#include <QHostAddress>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// A process scan by name would also see services of other tests on this machine.
ConfiguratorTarget testTarget()
{
    // The predicate checks only the service started by this test, and the window uses it to decide
    // whether the service runs.
    return ConfiguratorTarget { QStringLiteral(TARNWATCH_SERVICE_BINARY), &serviceOfTestRunning };
}

QSpinBox *box(TwServConfig &window, const char *name)
{
    // findChild returns nullptr when no widget has that object name, so a renamed widget makes the
    // callers dereference null.
    return window.findChild<QSpinBox *>(QLatin1String(name));
}

QPushButton *button(TwServConfig &window, const char *name)
{
    return window.findChild<QPushButton *>(QLatin1String(name));
}

// Shows the window and waits until it has read the hive and the service's state.
bool openWindow(TwServConfig &window)
{
    // The spy is connected before show(), so an initialized emission raised while the window is
    // shown is still caught.
    QSignalSpy initialized(&window, &TwServConfig::initialized);
    window.show();
    // The first argument of initialized is true when loading succeeded. The window is only ready
    // once one of the two service-state buttons is enabled, which means the service's state has
    // been read too.
    return waitForSignal(initialized) && initialized.first().first().toBool() && waitUntil([&] {
        return button(window, "pushButton")->isEnabled() || button(window, "pushButton_2")->isEnabled();
    });
}

QList<ConfiguratorMessage> messagesOf(const QSignalSpy &spy)
{
    QList<ConfiguratorMessage> messages;
    for (const QList<QVariant> &arguments : spy)
        messages << arguments.first().value<ConfiguratorMessage>();
    return messages;
}

// A successful Apply is expected to emit exactly this one message.
const ConfiguratorMessage Applied { ConfiguratorMessage::Information, QStringLiteral("Info"),
    QStringLiteral("Changes applied successfully."), QString() };

} // namespace

TEST(TwServConfigWindow, ShowsHiveValuesInMinutesAndSavesThemAsSeconds)
{
    // The hive field is raw value lines. The three numbers after it are what the boxes show in
    // minutes, and the last two are the seconds written back, each box's minutes times 60.
    struct Case {
        const char *name;
        QString hive; // value lines under the service's key
        int port, smartMinutes, freeSpaceMinutes; // the boxes after loading
        qint64 savedSmart, savedFreeSpace; // seconds after Apply
    };
    // The rows show how loading works. Values are read in the order Port, then SMART interval,
    // then free-space interval, and reading stops at the first value that is missing or not a
    // dword. For example, with no SMARTPollInterval the port becomes 6000, but the present
    // FreeSpacePollInterval is ignored and both interval boxes keep their defaults of 3 and 5.
    // Intervals out of range end at the box limits of 1 and 10 minutes. A value that is not a
    // whole number of minutes loses its remainder: 150 s is shown as 2 and saved as 120.
    const Case cases[] = {
        { "150 s is 2 min, saved as 120 s",
            "\"Port\"=dword:00001388\n\"SMARTPollInterval\"=dword:00000096\n\"FreeSpacePollInterval\"=dword:0000012c\n",
            5000, 2, 5, 120, 300 },
        { "a port above 10000",
            "\"Port\"=dword:0000c350\n\"SMARTPollInterval\"=dword:000000b4\n\"FreeSpacePollInterval\"=dword:00000258\n",
            50000, 3, 10, 180, 600 },
        { "the highest port",
            "\"Port\"=dword:0000ffff\n\"SMARTPollInterval\"=dword:0000003c\n\"FreeSpacePollInterval\"=dword:0000003c\n",
            65535, 1, 1, 60, 60 },
        { "intervals outside the boxes' range",
            "\"Port\"=dword:00001389\n\"SMARTPollInterval\"=dword:0000001e\n\"FreeSpacePollInterval\"=dword:00000e10\n",
            5001, 1, 10, 60, 600 },
        { "no Port: every box keeps its default",
            "\"SMARTPollInterval\"=dword:00000078\n\"FreeSpacePollInterval\"=dword:00000078\n", 5000, 3, 5, 180, 300 },
        { "Port of the wrong type", "\"Port\"=\"6000\"\n\"SMARTPollInterval\"=dword:00000078\n", 5000, 3, 5, 180, 300 },
        { "no SMARTPollInterval: the chain stops",
            "\"Port\"=dword:00001770\n\"FreeSpacePollInterval\"=dword:00000078\n", 6000, 3, 5, 180, 300 },
    };
    // Only the first case saves a screenshot, so later cases do not overwrite it.
    bool screenshotSaved = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own service and variables, so one case's hive cannot leak into the
        // next.
        ServiceProcess service;
        ServiceVariables variables(service);
        writeServiceHive(service, c.hive);
        TwServConfig window(testTarget());
        QSignalSpy messages(&window, &TwServConfig::messageShown);
        QSignalSpy applied(&window, &TwServConfig::applyFinished);
        ASSERT_TRUE(openWindow(window));
        EXPECT_EQ(box(window, "spinBox_3")->value(), c.port);
        EXPECT_EQ(box(window, "spinBox_2")->value(), c.smartMinutes);
        EXPECT_EQ(box(window, "spinBox")->value(), c.freeSpaceMinutes);
        if (!screenshotSaved) {
            saveScreenshot(window, QStringLiteral("configurator-window"));
            screenshotSaved = true;
        }
        // pushButton_3 is Apply. It writes all three boxes back, even the ones that kept their
        // defaults, which is why the "no Port" rows still expect 5000, 180 and 300 in the hive.
        button(window, "pushButton_3")->click();
        ASSERT_TRUE(waitForSignal(applied));
        EXPECT_TRUE(applied.first().first().toBool());
        EXPECT_EQ(messagesOf(messages), QList<ConfiguratorMessage> { Applied });
        EXPECT_EQ(serviceHiveDword(QStringLiteral("Port")), c.port);
        EXPECT_EQ(serviceHiveDword(QStringLiteral("SMARTPollInterval")), c.savedSmart);
        EXPECT_EQ(serviceHiveDword(QStringLiteral("FreeSpacePollInterval")), c.savedFreeSpace);
    }
}

TEST(TwServConfigWindow, PortBoxReachesEveryTcpPort)
{
    ServiceProcess service;
    ServiceVariables variables(service);
    TwServConfig window(testTarget());
    // The window is never shown here, so these are the values set at construction: the full 1 to
    // 65535 port range and the defaults used when the hive has no values.
    EXPECT_EQ(box(window, "spinBox_3")->minimum(), 1);
    EXPECT_EQ(box(window, "spinBox_3")->maximum(), 65535);
    EXPECT_EQ(box(window, "spinBox_3")->value(), 5000);
    EXPECT_EQ(box(window, "spinBox")->value(), 5);
    EXPECT_EQ(box(window, "spinBox_2")->value(), 3);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Orvex Disk Monitor Service Configurator"));
    EXPECT_EQ(window.size(), QSize(530, 170));
}

TEST(TwServConfigWindow, ApplyWithServiceStoppedWritesAndDoesNotStartIt)
{
    ServiceProcess service(QStringLiteral("healthy-desktop.json"));
    ServiceVariables variables(service);
    writeServiceHive(service, QStringLiteral("\"Port\"=dword:00001388\n"));
    TwServConfig window(testTarget());
    QSignalSpy messages(&window, &TwServConfig::messageShown);
    QSignalSpy applied(&window, &TwServConfig::applyFinished);
    ASSERT_TRUE(openWindow(window));
    EXPECT_TRUE(button(window, "pushButton")->isEnabled());
    // With the service stopped, the button that starts it is enabled and the button that stops it
    // is not.
    EXPECT_FALSE(button(window, "pushButton_2")->isEnabled());

    const int port = ServiceProcess::freePort();
    box(window, "spinBox_3")->setValue(port);
    box(window, "spinBox_2")->setValue(4);
    box(window, "spinBox")->setValue(7);
    button(window, "pushButton_3")->click();
    ASSERT_TRUE(waitForSignal(applied));
    EXPECT_TRUE(applied.first().first().toBool());
    EXPECT_EQ(messagesOf(messages), QList<ConfiguratorMessage> { Applied });
    EXPECT_EQ(serviceHiveDword(QStringLiteral("Port")), port);
    // The boxes hold minutes and the hive holds seconds, so 4 minutes is written as 240 and 7 as
    // 420.
    EXPECT_EQ(serviceHiveDword(QStringLiteral("SMARTPollInterval")), 240);
    EXPECT_EQ(serviceHiveDword(QStringLiteral("FreeSpacePollInterval")), 420);
    // Apply with the service stopped only writes the hive. Nothing starts, so the new port must
    // refuse connections.
    EXPECT_FALSE(serviceOfTestRunning());
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    EXPECT_FALSE(probe.waitForConnected(500));
    // Once Apply has finished, the window returns to showing the service as stopped.
    EXPECT_TRUE(waitUntil([&] { return button(window, "pushButton")->isEnabled(); }));
    saveScreenshot(window, QStringLiteral("configurator-applied-stopped"));
}

TEST(TwServConfigWindow, ApplyWithServiceRunningStopsWritesAndRestartsItOnTheNewPort)
{
    ServiceProcess service(QStringLiteral("healthy-desktop.json"));
    ASSERT_TRUE(service.start()) << service.output().constData();
    ServiceVariables variables(service);
    TwServConfig window(testTarget());
    QSignalSpy messages(&window, &TwServConfig::messageShown);
    QSignalSpy applied(&window, &TwServConfig::applyFinished);
    ASSERT_TRUE(openWindow(window));
    // The service was started before the window opened, so the window must see it running. This
    // wait is separate from openWindow's because that one accepts either button.
    ASSERT_TRUE(waitUntil([&] { return button(window, "pushButton_2")->isEnabled(); }));
    EXPECT_FALSE(button(window, "pushButton")->isEnabled());
    // The window shows the port the running service actually listens on.
    EXPECT_EQ(box(window, "spinBox_3")->value(), service.port());
    // The screenshot waits until the firewall query has finished and one of its buttons is
    // enabled.
    ASSERT_TRUE(waitUntil(
        [&] { return button(window, "pushButton_4")->isEnabled() || button(window, "pushButton_5")->isEnabled(); }));
    saveScreenshot(window, QStringLiteral("configurator-service-running"));

    const int newPort = ServiceProcess::freePort();
    box(window, "spinBox_3")->setValue(newPort);
    button(window, "pushButton_3")->click();
    // Stopping and restarting the service takes longer than the default wait, so 90 s is allowed.
    const bool finished = waitForSignal(applied, 90000);
    // The restarted service belongs to no ServiceProcess.
    StopServiceOfTest stopRestarted;
    // The guard is declared before this ASSERT, so the restarted service is stopped even if the
    // wait timed out and the test returns here.
    ASSERT_TRUE(finished);
    EXPECT_TRUE(applied.first().first().toBool());
    EXPECT_EQ(messagesOf(messages), QList<ConfiguratorMessage> { Applied });
    // The service this test started is the one Apply stopped; the one answering afterwards on
    // newPort was started by the window.
    EXPECT_EQ(service.process().state(), QProcess::NotRunning);
    EXPECT_EQ(serviceHiveDword(QStringLiteral("Port")), newPort);
    EXPECT_TRUE(serviceAnswersControl());
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(newPort));
    EXPECT_TRUE(probe.waitForConnected(10000));
}

TEST(TwServConfigWindow, ApplyLeavesTheValuesWhenTheServiceDoesNotStop)
{
    ServiceProcess service;
    ServiceVariables variables(service);
    writeServiceHive(service, QStringLiteral("\"Port\"=dword:00001388\n"));
    // A service that never ends, and a stop command that claims success.
    TwServConfig window(
        ConfiguratorTarget { QStandardPaths::findExecutable(QStringLiteral("true")), [] { return true; } });
    // The program exists, so the window opens normally. But because the predicate always returns
    // true, the service looks running and never seems to stop after the stop command.
    QSignalSpy messages(&window, &TwServConfig::messageShown);
    QSignalSpy applied(&window, &TwServConfig::applyFinished);
    ASSERT_TRUE(openWindow(window));
    box(window, "spinBox_3")->setValue(6000);
    button(window, "pushButton_3")->click();
    ASSERT_TRUE(waitForSignal(applied));
    EXPECT_FALSE(applied.first().first().toBool());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messagesOf(messages).first().text, QStringLiteral("Unable to stop Orvex Disk Monitor service."));
    // Apply stops before writing when the stop fails, so the hive keeps the port written above and
    // the window is no longer busy.
    EXPECT_EQ(serviceHiveDword(QStringLiteral("Port")), 5000);
    EXPECT_FALSE(window.busy());
}

TEST(TwServConfigWindow, MissingServiceProgramWarnsAndCloses)
{
    ServiceProcess service;
    ServiceVariables variables(service);
    TwServConfig window(
        ConfiguratorTarget { service.homeDirectory() + QStringLiteral("TarnwatchService"), &serviceOfTestRunning });
    QSignalSpy messages(&window, &TwServConfig::messageShown);
    QSignalSpy initialized(&window, &TwServConfig::initialized);
    window.show();
    // Checking the program fails during initialization: initialized reports false, the window
    // hides itself, and exactly one warning is shown.
    ASSERT_TRUE(waitForSignal(initialized));
    EXPECT_FALSE(initialized.first().first().toBool());
    EXPECT_FALSE(window.isVisible());
    const ConfiguratorMessage warning { ConfiguratorMessage::Warning, QStringLiteral("Warning"),
        QStringLiteral("Not installed Orvex Disk Monitor Service."), QString() };
    EXPECT_EQ(messagesOf(messages), QList<ConfiguratorMessage> { warning });
}
