// The configurator's "init" and "remove" against a unit folder of the test's own, with no
// systemctl on the PATH: the real service is installed, started, stopped and removed.
#include "configurator/service_setup.h"
#include "configurator/service_values.h"
#include "configurator_fixture.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/service_manager.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

bool portAnswers(int port)
{
    // Both the connection and the wait use the loopback address. The result is true only if
    // something accepts the connection within 5 s.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return probe.waitForConnected(5000);
}

} // namespace

TEST(ConfiguratorSetup, InitInstallsAndStartsRemoveStopsAndDeletes)
{
    ServiceProcess service(QStringLiteral("healthy-desktop.json"));
    ServiceVariables variables(service);
    // The temporary folder is empty and lives until the test ends, so every program lookup through
    // PATH fails for the whole test.
    QTemporaryDir emptyPath;
    variables.set(QStringLiteral("PATH"), emptyPath.path().toLocal8Bit());
    // The port goes into the hive as eight zero-padded hex digits in the dword format; for
    // example, 5000 becomes 00001388.
    const int port = ServiceProcess::freePort();
    // An administrator's port is kept by the installation; the other values are its defaults.
    writeServiceHive(service, QStringLiteral("\"Port\"=dword:%1\n").arg(port, 8, 16, QLatin1Char('0')));
    const QString unitPath = service.systemdDirectory() + QStringLiteral("tarnwatch.service");
    const QString program = QFileInfo(QStringLiteral(TARNWATCH_SERVICE_BINARY)).canonicalFilePath();
    // The guard is declared before anything starts, so it lives until the end of the test,
    // including any early return from an ASSERT.
    StopServiceOfTest stopLeftover;

    const ServiceSetupResult installed = installAndStartService(program, &serviceOfTestRunning);
    EXPECT_TRUE(installed.ok);
    const ConfiguratorMessage started { ConfiguratorMessage::Information, QStringLiteral("Orvex Disk Monitor"),
        QStringLiteral("Orvex Disk Monitor service installed and started successfully."), QString() };
    // A successful install reports exactly one information message and no warnings.
    EXPECT_EQ(installed.messages, QList<ConfiguratorMessage> { started });
    QFile unit(unitPath);
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    EXPECT_TRUE(unit.readAll().contains(("ExecStart=" + program + "\n").toUtf8()));
    EXPECT_EQ(serviceHiveDword(QStringLiteral("Port")), port);
    // The intervals are stored in seconds; 180 and 300 are the installation's defaults, since only
    // Port was written beforehand.
    EXPECT_EQ(serviceHiveDword(QStringLiteral("SMARTPollInterval")), 180);
    EXPECT_EQ(serviceHiveDword(QStringLiteral("FreeSpacePollInterval")), 300);
    EXPECT_EQ(serviceHiveDword(QStringLiteral("Type")), 16);
    EXPECT_EQ(serviceHiveDword(QStringLiteral("ErrorControl")), 0);
    RegistryKey key;
    QString description;
    ASSERT_TRUE(key.open(RegistryRoot::LocalMachine, serviceKeyPath(), RegistryAccess::Read));
    EXPECT_TRUE(key.readString(QStringLiteral("Description"), description));
    EXPECT_EQ(description, QStringLiteral("Orvex Disk Monitor S.M.A.R.T. monitoring service"));
    EXPECT_TRUE(serviceAnswersControl());
    EXPECT_TRUE(portAnswers(port));
    // Its name is longer than the kernel's short process name: the command line confirms it.
    EXPECT_TRUE(executableRunning(QStringLiteral("TarnwatchService")));
    // Lookup ignores case, because both spellings are found, and it compares the whole name,
    // because a single changed letter is not found.
    EXPECT_TRUE(executableRunning(QStringLiteral("tarnwatchservice")));
    EXPECT_FALSE(executableRunning(QStringLiteral("TarnwatchServicX")));

    // "init" again stops the running service and starts it once more without reinstalling.
    const ServiceSetupResult again = installAndStartService(program, &serviceOfTestRunning);
    // The second "init" must succeed while the service from the first one is already running.
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(serviceAnswersControl());

    const ServiceSetupResult removed = removeInstalledService(program, &serviceOfTestRunning);
    EXPECT_TRUE(removed.ok);
    // A successful removal shows no message at all.
    EXPECT_TRUE(removed.messages.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(unitPath));
    EXPECT_FALSE(serviceAnswersControl());
    // The process can take a moment to exit after removal, so its end is waited for rather than
    // checked at once.
    EXPECT_TRUE(waitUntil([] { return !serviceOfTestRuns(); }));
    EXPECT_FALSE(portAnswers(port));

    // Nothing installed: "remove" has nothing to do.
    EXPECT_TRUE(removeInstalledService(program, &serviceOfTestRunning).ok);
}

TEST(ConfiguratorSetup, InitWithAMissingProgramReportsInstallAndStartFailures)
{
    ServiceProcess service;
    ServiceVariables variables(service);
    const ServiceSetupResult result
        = installAndStartService(service.homeDirectory() + QStringLiteral("TarnwatchService"), &serviceOfTestRunning);
    // The missing program fails both steps. Both failures are reported, install first and start
    // second, and no unit file is left behind.
    EXPECT_FALSE(result.ok);
    ASSERT_EQ(result.messages.size(), 2);
    EXPECT_EQ(result.messages.at(0).text, QStringLiteral("Unable to install Orvex Disk Monitor service."));
    EXPECT_EQ(result.messages.at(1).text, QStringLiteral("Unable to start Orvex Disk Monitor service."));
    EXPECT_FALSE(QFileInfo::exists(service.systemdDirectory() + QStringLiteral("tarnwatch.service")));
}
