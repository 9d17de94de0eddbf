// Install-and-start and stop-and-remove, as the configurator's command line runs them.
#include "configurator/service_setup.h"

#include "configurator/service_values.h"
#include "platform/service_manager.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

// Waits until `running` turns false, at most `limitMs`; true when it did.
bool waitUntilStopped(const std::function<bool()> &running, int limitMs)
{
    // Polls every 100 ms, so a false result can come up to one sleep plus one running() call after
    // limitMs has passed.
    QElapsedTimer clock;
    clock.start();
    while (running()) {
        if (clock.elapsed() >= limitMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

// Both failure paths of installAndStartService use this message. A failed install therefore shows
// the install error first and then this one.
const ConfiguratorMessage StartFailed { ConfiguratorMessage::Error, QStringLiteral("Error"),
    QStringLiteral("Unable to start Orvex Disk Monitor service."), QString() };

} // namespace

ServiceSetupResult installAndStartService(const QString &executable, const std::function<bool()> &running)
{
    ServiceSetupResult result;
    // The stop error and the wait's result are ignored. After 3 seconds the install and start
    // steps go ahead even if the service is still running.
    if (running()) {
        QString error;
        sendServiceStop(error);
        waitUntilStopped(running, 3000);
    }
    // An installed service is neither reinstalled nor given installation values.
    if (!serviceInstalled()) {
        QString error;
        // Because of short-circuit evaluation, the registry values are written only after a
        // successful install.
        if (!installService(executable, error) || !writeInstallationValues()) {
            result.messages << ConfiguratorMessage { ConfiguratorMessage::Error, QStringLiteral("Error"),
                QStringLiteral("Unable to install Orvex Disk Monitor service."), QString() }
                            << StartFailed;
            return result;
        }
    }
    QString error;
    // The start error text is dropped, and only the fixed message is shown.
    if (!startService(executable, error)) {
        result.messages << StartFailed;
        return result;
    }
    result.ok = true;
    result.messages << ConfiguratorMessage { ConfiguratorMessage::Information, QStringLiteral("Orvex Disk Monitor"),
        QStringLiteral("Orvex Disk Monitor service installed and started successfully."), QString() };
    return result;
}

ServiceSetupResult removeInstalledService(const QString &executable, const std::function<bool()> &running)
{
    ServiceSetupResult result;
    // Nothing installed counts as success with no messages.
    if (!serviceInstalled()) {
        result.ok = true;
        return result;
    }
    QString error;
    // The wait runs only when the stop call succeeded, and removal is attempted either way.
    if (running() && stopService(executable, error))
        waitUntilStopped(running, 4000);
    result.ok = uninstallService(executable, error);
    if (!result.ok)
        result.messages << ConfiguratorMessage { ConfiguratorMessage::Error, QStringLiteral("Error"),
            QStringLiteral("Unable to remove Orvex Disk Monitor service."), error };
    return result;
}
