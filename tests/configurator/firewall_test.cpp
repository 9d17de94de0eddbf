// The service's port in the firewall, inside a private network namespace: the test runs this
// program again under `unshare -n`, where the inner tests change a ruleset of their own and
// read it back with `nft list ruleset`.
#include "configurator/tw_serv_config.h"
#include "configurator_fixture.h"
#include "platform/firewall.h"
#include "platform/firewall_backends.h"
#include "platform/service_manager.h"

#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// The outer test sets this variable only for the program it runs inside the new namespace. The
// inner tests skip without it, so a normal test run never changes the machine's own ruleset.
const char InsideVariable[] = "TARNWATCH_TEST_PRIVATE_NETWORK";
// The %1 placeholder takes the port. Because the text includes the rule's comment, counting it in
// the `nft list ruleset` output finds only rules the code under test added, not an administrator's
// bare accept rule for the same port.
const QString RuleText = QStringLiteral("tcp dport %1 accept comment \"Orvex SMART Monitor\"");

QString findProgram(const QString &name)
{
    // Tools such as nft and unshare often sit in sbin folders that a normal user's PATH leaves
    // out, so those two folders are searched next. An empty result means the tool was found in
    // neither place.
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty()
        ? QStandardPaths::findExecutable(name, { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") })
        : onPath;
}

QString ruleset()
{
    // Only standard output is read, and the exit status is ignored. If nft fails or runs past 30
    // s, the result is empty or partial, so the later contains checks fail and counts come out as
    // 0.
    QProcess nft;
    nft.start(findProgram(QStringLiteral("nft")), { QStringLiteral("list"), QStringLiteral("ruleset") });
    nft.waitForFinished(30000);
    return QString::fromUtf8(nft.readAllStandardOutput());
}

bool runs(const QString &program, const QStringList &arguments, QByteArray *output = nullptr,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(), int timeoutMs = 30000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Merging stderr into stdout lets a failed probe or child run report nft's or gtest's error
    // text through `output`.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(timeoutMs);
    // Output is read even after a timeout or a non-zero exit, so skip and failure messages can
    // still show whatever the process printed.
    if (output)
        *output = process.readAll();
    // Success needs all three conditions: the process finished within the timeout, did not crash,
    // and exited with code 0.
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// This is a bare `if` with no braces. GTEST_SKIP returns from the test body only when the variable
// is unset; otherwise the rest of the test runs.
#define SKIP_OUTSIDE_PRIVATE_NETWORK()                                                                                 \
    if (!qEnvironmentVariableIsSet(InsideVariable))                                                                    \
    GTEST_SKIP() << "runs only inside the private network namespace of "                                               \
                    "ConfiguratorFirewall.OpensAndClosesPortInPrivateNetwork"

} // namespace

TEST(ConfiguratorFirewall, OpensAndClosesPortInPrivateNetwork)
{
    const QString unshare = findProgram(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare (util-linux) is not installed";
    if (findProgram(QStringLiteral("nft")).isEmpty())
        GTEST_SKIP() << "nft (nftables) is not installed";
    // Root makes the namespace directly; another user needs a user namespace mapped to root.
    QStringList namespaceOptions { QStringLiteral("-n") };
    // The probe runs `nft list ruleset` inside a fresh network namespace. Plain `-n` works for
    // root. If it fails, the same probe is retried with `-r` added, which maps the current user to
    // root in a user namespace. If both fail, the test skips and shows the last probe's output.
    QByteArray probeOutput;
    if (!runs(unshare,
            namespaceOptions
                + QStringList { findProgram(QStringLiteral("nft")), QStringLiteral("list"), QStringLiteral("ruleset") },
            &probeOutput)) {
        namespaceOptions = QStringList { QStringLiteral("-r"), QStringLiteral("-n") };
        if (!runs(unshare,
                namespaceOptions
                    + QStringList { findProgram(QStringLiteral("nft")), QStringLiteral("list"),
                        QStringLiteral("ruleset") },
                &probeOutput))
            GTEST_SKIP() << "no private network namespace with nftables can be made here: " << probeOutput.constData();
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(InsideVariable), QStringLiteral("1"));
    // The offscreen platform lets the inner window test create and show widgets without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QByteArray output;
    // This test binary runs again inside the namespace, limited by the filter to the inner suite.
    // The long timeout covers the window test's service start and repeated nft calls.
    const bool passed = runs(unshare,
        namespaceOptions
            + QStringList { QCoreApplication::applicationFilePath(),
                QStringLiteral("--gtest_filter=ConfiguratorFirewallInside.*") },
        &output, environment, 240000);
    EXPECT_TRUE(passed) << output.constData();
    // Two is the number of tests in ConfiguratorFirewallInside. If the marker variable failed to
    // reach the child, those tests would be skipped rather than passed, which both this line and
    // the next would catch.
    EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests.")) << output.constData();
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.constData();
}

TEST(ConfiguratorFirewallInside, RulesAreAddedOnceAndDeleted)
{
    SKIP_OUTSIDE_PRIVATE_NETWORK();
    QString error;
    // A new network namespace starts with an empty ruleset, so the port is closed, and the query
    // must report no error.
    EXPECT_FALSE(firewallPortOpen(5000, error));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_TRUE(openFirewallPort(5000, error)) << error.toStdString();
    ASSERT_TRUE(openFirewallPort(5000, error)) << error.toStdString();
    EXPECT_TRUE(firewallPortOpen(5000, error));
    // The check is for the exact port: port 5001 stays closed while 5000 is open.
    EXPECT_FALSE(firewallPortOpen(5001, error));
    const QString opened = ruleset();
    EXPECT_TRUE(opened.contains(QStringLiteral("table inet tarnwatch"))) << opened.toStdString();
    EXPECT_EQ(opened.count(RuleText.arg(5000)), 1) << opened.toStdString();

    // A rule of the administrator's own for the port, without the name, is left alone.
    ASSERT_TRUE(runs(findProgram(QStringLiteral("nft")),
        { QStringLiteral("add"), QStringLiteral("rule"), QStringLiteral("inet"), QStringLiteral("tarnwatch"),
            QStringLiteral("input"), QStringLiteral("tcp"), QStringLiteral("dport"), QStringLiteral("5000"),
            QStringLiteral("accept") }));
    // The bare rule added just above shares the table and the `input` chain with the commented
    // rule. Closing must delete only the commented rule, and the open check on the next line must
    // then ignore the bare rule.
    ASSERT_TRUE(closeFirewallPort(5000, error)) << error.toStdString();
    EXPECT_FALSE(firewallPortOpen(5000, error));
    const QString closed = ruleset();
    EXPECT_FALSE(closed.contains(RuleText.arg(5000))) << closed.toStdString();
    EXPECT_TRUE(closed.contains(QStringLiteral("tcp dport 5000 accept"))) << closed.toStdString();
    // Closing a port that has no commented rule left still succeeds.
    EXPECT_TRUE(closeFirewallPort(5000, error)) << error.toStdString();
}

TEST(ConfiguratorFirewallInside, WindowButtonsFollowThePortBox)
{
    SKIP_OUTSIDE_PRIVATE_NETWORK();
    ServiceProcess service;
    ServiceVariables variables(service);
    // The hive is written before the window is built, so the window reads 65000 into the port box
    // when it loads.
    writeServiceHive(service, QStringLiteral("\"Port\"=dword:0000fde8\n")); // 65000
    TwServConfig window(ConfiguratorTarget { QStringLiteral(TARNWATCH_SERVICE_BINARY), &serviceOfTestRunning });
    QSignalSpy shown(&window, &TwServConfig::firewallStateShown);
    QSignalSpy commands(&window, &TwServConfig::commandFinished);
    window.show();
    auto *closeButton = window.findChild<QPushButton *>(QStringLiteral("pushButton_4"));
    auto *openButton = window.findChild<QPushButton *>(QStringLiteral("pushButton_5"));
    auto *portBox = window.findChild<QSpinBox *>(QStringLiteral("spinBox_3"));
    // The last emission is checked rather than the first, so earlier states shown for other ports
    // or before a command do not satisfy the wait. Argument 0 is the port and argument 1 is the
    // open flag. The wait also needs the window to be idle, so the buttons have settled.
    auto shownFor = [&](int port, bool open) {
        return waitUntil([&] {
            return !shown.isEmpty() && shown.last().at(0).toInt() == port && shown.last().at(1).toBool() == open
                && !window.busy();
        });
    };

    ASSERT_TRUE(shownFor(65000, false));
    // Only the button that would change the current state is enabled.
    EXPECT_TRUE(openButton->isEnabled());
    EXPECT_FALSE(closeButton->isEnabled());
    openButton->click();
    ASSERT_TRUE(waitForSignal(commands));
    // The first argument of commandFinished carries the command's success.
    EXPECT_TRUE(commands.last().first().toBool());
    ASSERT_TRUE(shownFor(65000, true));
    EXPECT_TRUE(closeButton->isEnabled());
    EXPECT_FALSE(openButton->isEnabled());
    EXPECT_TRUE(ruleset().contains(RuleText.arg(65000)));
    saveScreenshot(window, QStringLiteral("configurator-port-open"));

    // Another port is closed; coming back to the open one offers to close it again.
    portBox->setValue(65001);
    // Changing the port box alone makes the window query the firewall again for the new value.
    // Nothing is clicked.
    ASSERT_TRUE(shownFor(65001, false));
    EXPECT_TRUE(openButton->isEnabled());
    portBox->setValue(65000);
    ASSERT_TRUE(shownFor(65000, true));
    EXPECT_TRUE(closeButton->isEnabled());

    // Clearing the spy means `commands.last()` below can only hold the close command's result, not
    // the earlier open.
    commands.clear();
    closeButton->click();
    ASSERT_TRUE(waitForSignal(commands));
    EXPECT_TRUE(commands.last().first().toBool());
    ASSERT_TRUE(shownFor(65000, false));
    EXPECT_FALSE(ruleset().contains(RuleText.arg(65000)));
    saveScreenshot(window, QStringLiteral("configurator-port-closed"));
}
