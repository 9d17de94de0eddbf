// Service control from outside: systemctl or the service's command line, and the control socket.
#include "platform/service_manager.h"

#include "platform/control_socket.h"
#include "platform/processes.h"
#include "platform/service_unit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

const QString ServiceProgram = QStringLiteral("TarnwatchService");
constexpr int InterrogateCode = 4;
constexpr int StopCode = 1;
constexpr int StoppedState = 1;
// Bounds runCommand's wait for the program to finish; StartLimitMs bounds the wait for a detached
// service to answer.
constexpr int CommandLimitMs = 60000;
constexpr int StartLimitMs = 15000;

// Runs `program` with `arguments` to its end; false with the program's own words on failure.
bool runCommand(const QString &program, const QStringList &arguments, QString &error)
{
    QProcess process;
    // Merged channels let readAll below return what the program wrote to stderr as well.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        error = QStringLiteral("%1 could not be started: %2").arg(program, process.errorString());
        return false;
    }
    if (!process.waitForFinished(CommandLimitMs)) {
        // A program past the limit is killed and briefly waited on so it is reaped before
        // returning.
        process.kill();
        process.waitForFinished(1000);
        error = QStringLiteral("%1 did not finish").arg(program);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
        // The program's own output becomes the error when it printed any, otherwise the exit code
        // is reported.
        error = output.isEmpty() ? QStringLiteral("%1 failed with exit code %2").arg(program).arg(process.exitCode())
                                 : output;
        return false;
    }
    return true;
}

// systemctl when the unit is installed and systemctl exists, else empty.
QString systemctlForUnit()
{
    if (!serviceUnitInstalled())
        return {};
    return QStandardPaths::findExecutable(QStringLiteral("systemctl"));
}

bool waitUntilAnswering(int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
        if (serviceAnswersControl())
            return true;
        // Polls every 100 ms until limitMs has elapsed; the first poll that answers ends the wait.
        QThread::msleep(100);
    }
    return false;
}

} // namespace

QString serviceExecutablePath()
{
    QStringList candidates;
    // applicationDirPath needs a QCoreApplication, so the sibling candidate is tried only when one
    // exists.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QLatin1Char('/') + ServiceProgram;
    candidates << QStringLiteral("/usr/sbin/") + ServiceProgram;
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(ServiceProgram);
}

bool serviceAnswersControl()
{
    QString error;
    const int state = sendControlCode(controlSocketPath(), InterrogateCode, error, 1000);
    // A result of zero or less counts as no answer, and a stopped state counts as not running.
    return state > 0 && state != StoppedState;
}

bool serviceRunning()
{
    // The process check also counts a service that runs but does not answer on its socket.
    return serviceAnswersControl() || executableRunning(ServiceProgram);
}

bool serviceInstalled()
{
    return serviceUnitInstalled();
}

bool sendServiceStop(QString &error)
{
    return sendControlCode(controlSocketPath(), StopCode, error) > 0;
}

bool startService(const QString &executable, QString &error)
{
    const QString systemctl = systemctlForUnit();
    // With systemctl the result is systemctl's own; the unit's Type=notify makes start wait for
    // the service's readiness report.
    if (!systemctl.isEmpty())
        return runCommand(systemctl, { QStringLiteral("start"), serviceUnitName() }, error);
    // Without the service manager the service runs as a foreground process of its own.
    if (!QProcess::startDetached(executable, { QStringLiteral("-e") })) {
        error = QStringLiteral("%1 could not be started").arg(executable);
        return false;
    }
    // A detached start gives no exit code, so success is judged by the control socket answering
    // within StartLimitMs.
    if (!waitUntilAnswering(StartLimitMs)) {
        error = QStringLiteral("The service did not answer on %1").arg(controlSocketPath());
        return false;
    }
    return true;
}

bool stopService(const QString &executable, QString &error)
{
    const QString systemctl = systemctlForUnit();
    if (!systemctl.isEmpty())
        return runCommand(systemctl, { QStringLiteral("stop"), serviceUnitName() }, error);
    // Without systemctl, stopping is done by the service's own command line with -t.
    return runCommand(executable, { QStringLiteral("-t") }, error);
}

bool installService(const QString &executable, QString &error)
{
    return runCommand(executable, { QStringLiteral("-i") }, error);
}

bool uninstallService(const QString &executable, QString &error)
{
    return runCommand(executable, { QStringLiteral("-u") }, error);
}
