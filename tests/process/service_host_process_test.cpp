// The service program's command line and its control socket, against a service run with "-e"
// or started as systemd starts it, with the unit directory in a temporary folder.
#include "support/machine_file.h"
#include "support/service_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/scramble.h"

namespace {

const QByteArray Binary = QByteArrayLiteral(TARNWATCH_SERVICE_BINARY);
const QByteArray NotRunningStatus = "is not installed and not running\n\n";

QByteArray versionText(const char *status)
{
    return "The service\n\tOrvex Disk Monitor Service\n\t" + Binary + "\n\n" + status;
}

QByteArray usageText()
{
    return "\n" + Binary
        + " -[i|u|e|t|p|r|c|v|h]\n\t-i(nstall) [account] [password]\t: Install the service, optionally using "
          "given account and password\n\t-u(ninstall)\t: Uninstall the service.\n\t-e(xec)\t\t: Run as a regular "
          "application. Useful for debugging.\n\t-t(erminate)\t: Stop the service.\n\t-p(ause)\t: Pause the "
          "service.\n\t-r(esume)\t: Resume a paused service.\n\t-c(ommand) num\t: Send command code num to the "
          "service.\n\t-v(ersion)\t: Print version and status information.\n\t-h(elp)   \t: Show this help\n\tNo "
          "arguments\t: Start the service.\n";
}

QJsonObject plainDrive(int probe)
{
    return { { QStringLiteral("probe"), probe }, { QStringLiteral("sizeBytes"), 500107862016.0 },
        { QStringLiteral("identify"),
            QJsonObject { { QStringLiteral("model"), QStringLiteral("Disk %1").arg(probe) } } },
        { QStringLiteral("smart"),
            QJsonObject { { QStringLiteral("attributes"),
                QJsonArray { QJsonObject { { QStringLiteral("id"), 194 },
                    { QStringLiteral("flags"), QStringLiteral("0x0022") }, { QStringLiteral("value"), 100 },
                    { QStringLiteral("threshold"), 0 }, { QStringLiteral("raw"), 35 } } } } } } };
}

// The first reply of a fresh protocol connection, once the service has detected its drives.
QString greetingOf(const ServiceProcess &service)
{
    ProtocolClient client;
    return client.connectTo(service.port()) ? client.greeting() : QString();
}

QString requestOf(const ServiceProcess &service, const QString &request)
{
    ProtocolClient client;
    if (!client.connectTo(service.port()) || client.greeting().isEmpty())
        return {};
    return client.request(request);
}

// The first reply on the local channel, then the reply to `request`.
QStringList localExchange(const QString &path, const QString &request)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(5000))
        return {};
    QStringList replies;
    auto readReply = [&socket, &replies] {
        QElapsedTimer clock;
        clock.start();
        while (!socket.canReadLine() && clock.elapsed() < 5000)
            socket.waitForReadyRead(100);
        replies << unscrambleText(QString::fromLatin1(socket.readLine().trimmed()));
    };
    readReply();
    socket.write(scrambleText(request).toLatin1() + '\n');
    socket.flush();
    readReply();
    return replies;
}

bool waitForEnd(ServiceProcess &service, int limitMs)
{
    return service.process().state() == QProcess::NotRunning || service.process().waitForFinished(limitMs);
}

int modeOf(const QString &path)
{
    struct stat status { };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 0777) : -1;
}

} // namespace

TEST(ServiceHostProcess, CommandLineTextsAndExitCodes)
{
    ServiceProcess service;
    const QByteArray startFailure = "The service Orvex Disk Monitor Service could not start\n";
    struct Step {
        QStringList arguments;
        int exitCode;
        QByteArray standardOutput;
        QByteArray standardError; // a part
    };
    const QList<Step> steps {
        { { QStringLiteral("-v") }, 0, versionText("is not installed and not running\n\n"), "" },
        { { QStringLiteral("-version") }, 0, versionText("is not installed and not running\n\n"), "" },
        { { QStringLiteral("-h") }, 0, usageText(), "" },
        { { QStringLiteral("-help") }, 0, usageText(), "" },
        { { QStringLiteral("-u") }, 0, "", "The service Orvex Disk Monitor Service is not installed\n" },
        { { QStringLiteral("-t") }, 0, "", "The service could not be stopped." },
        { { QStringLiteral("-terminate") }, 0, "", "The service could not be stopped." },
        { { QStringLiteral("-p") }, 0, "", "" },
        { { QStringLiteral("-pause") }, 0, "", "" },
        { { QStringLiteral("-r") }, 0, "", "" },
        { { QStringLiteral("-resume") }, 0, "", "" },
        { { QStringLiteral("-c") }, 0, "", "" },
        { { QStringLiteral("-command"), QStringLiteral("200") }, 0, "", "" },
        { {}, 252, "", startFailure },
        { { QStringLiteral("-x") }, 252, "", startFailure },
        { { QStringLiteral("-I") }, 252, "", startFailure },
        { { QStringLiteral("-i") }, 0,
            "The service Orvex Disk Monitor Service has been installed under: " + Binary + "\n", "" },
        { { QStringLiteral("-install") }, 0, "", "The service Orvex Disk Monitor Service is already installed\n" },
        { { QStringLiteral("-v") }, 0, versionText("is installed and not running\n\n"), "" },
        { { QStringLiteral("-u") }, 0, "The service Orvex Disk Monitor Service has been uninstalled.\n", "" },
        { { QStringLiteral("-install"), QStringLiteral(".\\tarnwatchd"), QStringLiteral("secret") }, 0,
            "The service Orvex Disk Monitor Service has been installed under: " + Binary + "\n", "" },
        { { QStringLiteral("-uninstall") }, 0, "The service Orvex Disk Monitor Service has been uninstalled.\n", "" },
        { { QStringLiteral("-v") }, 0, versionText("is not installed and not running\n\n"), "" },
    };
    const QString unitPath = service.systemdDirectory() + QStringLiteral("tarnwatch.service");
    for (const Step &step : steps) {
        const ServiceProcess::CommandResult result = service.runCommand(step.arguments);
        const QString what = step.arguments.join(QLatin1Char(' '));
        EXPECT_EQ(result.exitCode, step.exitCode) << qPrintable(what);
        EXPECT_EQ(result.standardOutput, step.standardOutput) << qPrintable(what);
        EXPECT_TRUE(result.standardError.contains(step.standardError))
            << qPrintable(what) << ": " << result.standardError.constData();
        if (step.standardError.isEmpty()) {
            EXPECT_EQ(result.standardError, QByteArray()) << qPrintable(what);
        }
        if (step.arguments.value(0) == QLatin1String("-install") && step.arguments.size() == 3) {
            QFile unit(unitPath);
            ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
            const QByteArray text = unit.readAll();
            EXPECT_TRUE(text.contains("\nUser=tarnwatchd\n")) << text.constData();
            EXPECT_FALSE(text.contains("secret"));
        }
        if (step.arguments == QStringList { QStringLiteral("-i") }) {
            QFile unit(unitPath);
            ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
            const QByteArray text = unit.readAll();
            EXPECT_TRUE(text.contains("\nType=notify\n")) << text.constData();
            EXPECT_TRUE(text.contains("\nExecStart=" + Binary + "\n")) << text.constData();
            EXPECT_TRUE(text.contains("\nDescription=Disk Monitoring Local Service\n")) << text.constData();
            EXPECT_FALSE(text.contains("\nUser="));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(unitPath));
}

TEST(ServiceHostProcess, InstallIntoAnUnwritableFolderFails)
{
    ServiceProcess service;
    QString folder = service.systemdDirectory();
    folder.chop(1);
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    const ServiceProcess::CommandResult result = service.runCommand({ QStringLiteral("-i") });
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.standardError, "The service Orvex Disk Monitor Service could not be installed\n");
}

TEST(ServiceHostProcess, ControlsReachARunningService)
{
    MachineFile machine({ plainDrive(0) });
    ServiceProcess service(machine.path());
    ASSERT_TRUE(service.start()) << service.output().constData();
    ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER]![")));
    EXPECT_EQ(
        service.runCommand({ QStringLiteral("-v") }).standardOutput, versionText("is not installed and running\n\n"));
    ASSERT_EQ(service.runCommand({ QStringLiteral("-i") }).exitCode, 0);
    EXPECT_EQ(service.runCommand({ QStringLiteral("-v") }).standardOutput, versionText("is installed and running\n\n"));

    // Pause: every client hears "PAUSED"; AUTH is still answered on the local channel.
    EXPECT_EQ(service.runCommand({ QStringLiteral("-p") }).exitCode, 0);
    EXPECT_EQ(greetingOf(service), QStringLiteral("PAUSED"));
    const QStringList local = localExchange(service.localChannelPath(), QStringLiteral("AUTH]![nobody]![wrong"));
    ASSERT_EQ(local.size(), 2);
    EXPECT_EQ(local.at(0), QStringLiteral("PAUSED"));
    EXPECT_TRUE(local.at(1).startsWith(QStringLiteral("AUTH,"))) << qPrintable(local.at(1));
    EXPECT_TRUE(local.at(1).contains(QStringLiteral(",Local."))) << qPrintable(local.at(1));
    EXPECT_EQ(service.runCommand({ QStringLiteral("-v") }).standardOutput, versionText("is installed and running\n\n"));

    EXPECT_EQ(service.runCommand({ QStringLiteral("-resume") }).exitCode, 0);
    EXPECT_TRUE(greetingOf(service).startsWith(QStringLiteral("VER]![")));

    // A custom command starts the drive-count check: a drive added since is detected.
    EXPECT_EQ(requestOf(service, QStringLiteral("DEVCOUNT")), QStringLiteral("DEVCOUNT,1"));
    machine.write({ plainDrive(0), plainDrive(1) });
    EXPECT_EQ(service.runCommand({ QStringLiteral("-c"), QStringLiteral("7") }).exitCode, 0);
    QElapsedTimer clock;
    clock.start();
    QString count;
    while (clock.elapsed() < 20000
        && (count = requestOf(service, QStringLiteral("DEVCOUNT"))) != QLatin1String("DEVCOUNT,2"))
        QThread::msleep(100);
    EXPECT_EQ(count, QStringLiteral("DEVCOUNT,2"));

    const ServiceProcess::CommandResult stopped = service.runCommand({ QStringLiteral("-t") });
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_EQ(stopped.standardError, QByteArray());
    ASSERT_TRUE(waitForEnd(service, 20000));
    EXPECT_EQ(service.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.process().exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(service.runDirectory() + QStringLiteral("tarnwatch.ctl")));
    EXPECT_EQ(
        service.runCommand({ QStringLiteral("-v") }).standardOutput, versionText("is installed and not running\n\n"));
}

TEST(ServiceHostProcess, StartUnderTheServiceManagerReportsItsStates)
{
    ServiceProcess service(QStringLiteral("healthy-desktop.json"));
    const QString notifyPath = service.runDirectory() + QStringLiteral("../notify");
    const int manager = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(manager, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray notifyFile = QFile::encodeName(notifyPath);
    ASSERT_LT(notifyFile.size(), int(sizeof address.sun_path));
    std::memcpy(address.sun_path, notifyFile.constData(), size_t(notifyFile.size()));
    ASSERT_EQ(::bind(manager, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    auto nextReport = [manager]() -> QByteArray {
        pollfd wait { manager, POLLIN, 0 };
        if (::poll(&wait, 1, 20000) <= 0)
            return {};
        char buffer[512];
        const ssize_t got = ::recv(manager, buffer, sizeof buffer, 0);
        return got > 0 ? QByteArray(buffer, int(got)) : QByteArray();
    };

    // The local channel keeps its default name: its socket is in the run directory.
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("NOTIFY_SOCKET"), notifyPath);
    extra.insert(QStringLiteral("TARNWATCH_LOCAL_CHANNEL"), QString());
    ASSERT_TRUE(service.start(0, {}, extra)) << service.output().constData();
    EXPECT_EQ(nextReport(), "READY=1\nSTATUS=Running");
    ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER]![")));

    const QString channel = service.runDirectory() + QStringLiteral("UridnshhlIgdljwo770");
    EXPECT_EQ(localExchange(channel, QStringLiteral("DEVCOUNT")).value(1), QStringLiteral("DEVCOUNT,3"));
    // Nobody but the service's user (and, for root, the tarnwatch group) may reach the sockets.
    EXPECT_EQ(modeOf(channel) & 0007, 0);
    EXPECT_EQ(modeOf(service.runDirectory() + QStringLiteral("tarnwatch.ctl")), 0600);
    EXPECT_EQ(modeOf(service.runDirectory()) & 0007, 0);

    EXPECT_EQ(service.runCommand({ QStringLiteral("-p") }).exitCode, 0);
    EXPECT_EQ(nextReport(), "STATUS=Paused");
    EXPECT_EQ(service.runCommand({ QStringLiteral("-r") }).exitCode, 0);
    EXPECT_EQ(nextReport(), "STATUS=Running");
    ::kill(static_cast<pid_t>(service.process().processId()), SIGTERM);
    EXPECT_EQ(nextReport(), "STOPPING=1");
    ASSERT_TRUE(waitForEnd(service, 20000));
    EXPECT_EQ(service.process().exitCode(), 0);
    ::close(manager);
}

TEST(ServiceHostProcess, StopEndsWhileADriveHangs)
{
    // sdd of the server never answers its S.M.A.R.T. read: its reader is still waiting when
    // the stop arrives.
    ServiceProcess service(QStringLiteral("server.json"), ServiceProcess::HangingDrives::HangForReal);
    ASSERT_TRUE(service.start()) << service.output().constData();
    EXPECT_EQ(greetingOf(service), QStringLiteral("DETECTING"));
    ::kill(static_cast<pid_t>(service.process().processId()), SIGTERM);
    // Far below the drive's 60 s hang: the process has ended, not waited for the drive.
    ASSERT_TRUE(waitForEnd(service, 15000));
    EXPECT_EQ(service.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.process().exitCode(), 0);
}
