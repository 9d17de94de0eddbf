/*
 * Resolves every directory and name the programs use: each function reads its TARNWATCH_* variable
 * first and otherwise falls back to a default chosen by whether the process runs as root or by the
 * XDG variables. Directory results always end in "/" so callers can append file names directly.
 */
#include "platform/environment.h"

#include <QDir>
#include <QStandardPaths>
#include <unistd.h>

namespace {

QString withTrailingSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString environmentValue(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

bool runsAsRoot()
{
    return geteuid() == 0;
}

QString xdgConfigHome()
{
    const QString configured = environmentValue("XDG_CONFIG_HOME");
    // An unset or empty XDG_CONFIG_HOME falls back to ~/.config/.
    return withTrailingSlash(configured.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : configured);
}

} // namespace

QString tarnwatchHomeDirectory()
{
    QString home = environmentValue("TARNWATCH_HOME");
    if (home.isEmpty())
        home = runsAsRoot() ? QStringLiteral("/var/lib/tarnwatch/")
                            : QDir::homePath() + QStringLiteral("/.local/state/tarnwatch/");
    home = withTrailingSlash(home);
    // The mkpath result is ignored; the path is returned even when it could not be created.
    QDir().mkpath(home);
    return home;
}

QString machineHivePath()
{
    const QString etc = environmentValue("TARNWATCH_ETC");
    return withTrailingSlash(etc.isEmpty() ? QStringLiteral("/etc/tarnwatch/") : etc) + QStringLiteral("registry.reg");
}

QString userHivePath()
{
    return xdgConfigHome() + QStringLiteral("tarnwatch/registry.reg");
}

QString runDirectory()
{
    const QString run = environmentValue("TARNWATCH_RUN");
    if (!run.isEmpty())
        return withTrailingSlash(run);
    if (runsAsRoot())
        return QStringLiteral("/run/tarnwatch/");
    const QString runtime = environmentValue("XDG_RUNTIME_DIR");
    // For a non-root user with XDG_RUNTIME_DIR=/run/user/1000 this gives
    // /run/user/1000/tarnwatch/; without it, the temp directory.
    return withTrailingSlash(runtime.isEmpty() ? QDir::tempPath() : runtime) + QStringLiteral("tarnwatch/");
}

QString localChannelName()
{
    const QString name = environmentValue("TARNWATCH_LOCAL_CHANNEL");
    return name.isEmpty() ? QStringLiteral("UridnshhlIgdljwo770") : name;
}

QString simulatedMachinePath()
{
    return environmentValue("TARNWATCH_DEVICES");
}

QString metricsPortOverride()
{
    return environmentValue("TARNWATCH_METRICS_PORT");
}
