/*
 * Writes, detects and removes the service's systemd unit file. The directory comes from
 * TARNWATCH_SYSTEMD_DIR or /etc/systemd/system/. Install writes serviceUnitText there and asks
 * systemctl to reload and enable; remove stops, disables, deletes and reloads. Units under the
 * package directories count as installed, but only the file in that directory is ever deleted.
 * systemctl runs are best effort, and their failures never change a result.
 */
#include "platform/service_unit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QStringList PackageUnitDirectories { QStringLiteral("/lib/systemd/system/"),
    QStringLiteral("/usr/lib/systemd/system/") };

QString systemdDirectory()
{
    // The override lets the unit live elsewhere; a slash is appended so "/tmp/units" gives
    // "/tmp/units/tarnwatch.service".
    QString directory = QString::fromLocal8Bit(qgetenv("TARNWATCH_SYSTEMD_DIR"));
    if (directory.isEmpty())
        directory = QStringLiteral("/etc/systemd/system/");
    if (!directory.endsWith(QLatin1Char('/')))
        directory += QLatin1Char('/');
    return directory;
}

// Runs systemctl with `arguments` when it is on the PATH; best effort, bounded in time.
void runSystemctl(const QStringList &arguments)
{
    const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (systemctl.isEmpty())
        return;
    QProcess process;
    // systemctl's errors reach this process's stderr and its output is discarded; a run past 60 s
    // is killed, and failures are ignored.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(systemctl, arguments);
    if (process.waitForStarted(5000) && !process.waitForFinished(60000))
        process.kill();
}

} // namespace

QString serviceUnitName()
{
    return QStringLiteral("tarnwatch.service");
}

QString serviceUnitPath()
{
    return systemdDirectory() + serviceUnitName();
}

QString serviceUnitText(const ServiceUnitSettings &settings)
{
    // RuntimeDirectory and StateDirectory make systemd create /run/tarnwatch and
    // /var/lib/tarnwatch, the same paths the Environment line passes to the service.
    QString text = QStringLiteral("[Unit]\n"
                                  "Description=%1\n"
                                  "After=local-fs.target network.target\n"
                                  "\n"
                                  "[Service]\n"
                                  "Type=notify\n"
                                  "ExecStart=%2\n"
                                  "Restart=on-failure\n"
                                  "TimeoutStopSec=20\n"
                                  "RuntimeDirectory=tarnwatch\n"
                                  "RuntimeDirectoryMode=0750\n"
                                  "StateDirectory=tarnwatch\n"
                                  "Environment=TARNWATCH_RUN=/run/tarnwatch/ TARNWATCH_HOME=/var/lib/tarnwatch/\n")
                       .arg(settings.description, settings.executable);
    // User= lands in [Service] because [Install] is appended after it; without it the service runs
    // as root.
    if (!settings.account.isEmpty())
        text += QStringLiteral("User=%1\n").arg(settings.account);
    text += QStringLiteral("\n[Install]\nWantedBy=multi-user.target\n");
    return text;
}

bool serviceUnitInstalled()
{
    if (QFileInfo::exists(serviceUnitPath()))
        return true;
    // With the override set, only that directory counts, so units a package installed are not
    // seen.
    if (qEnvironmentVariableIsSet("TARNWATCH_SYSTEMD_DIR"))
        return false;
    for (const QString &directory : PackageUnitDirectories)
        if (QFileInfo::exists(directory + serviceUnitName()))
            return true;
    return false;
}

bool installServiceUnit(const ServiceUnitSettings &settings, QString &error)
{
    QDir().mkpath(systemdDirectory());
    // QSaveFile writes a temporary file and commit renames it into place, so a failed write leaves
    // any earlier unit untouched.
    QSaveFile file(serviceUnitPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(serviceUnitText(settings).toUtf8()) < 0 || !file.commit()) {
        error = file.errorString();
        return false;
    }
    QFile::setPermissions(serviceUnitPath(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Reload comes first so systemd knows the new file before it is enabled.
    runSystemctl({ QStringLiteral("daemon-reload") });
    runSystemctl({ QStringLiteral("enable"), serviceUnitName() });
    return true;
}

bool removeServiceUnit(QString &error)
{
    if (!QFileInfo::exists(serviceUnitPath())) {
        error = QStringLiteral("%1 belongs to the installed package").arg(serviceUnitName());
        return false;
    }
    // Stop and disable run while the file still exists; the final reload makes systemd forget the
    // unit.
    runSystemctl({ QStringLiteral("stop"), serviceUnitName() });
    runSystemctl({ QStringLiteral("disable"), serviceUnitName() });
    QFile file(serviceUnitPath());
    if (!file.remove()) {
        error = file.errorString();
        return false;
    }
    runSystemctl({ QStringLiteral("daemon-reload") });
    return true;
}

QString runningExecutablePath()
{
    // Empty when /proc/self/exe cannot be resolved.
    const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}
