// The configurator's "init" and "remove" arguments: install and start the service, or stop and
// remove it, without the window. Both wait for the service's commands: run them off the GUI
// thread.
#pragma once

#include "configurator/configurator_message.h"

#include <QList>
#include <functional>

struct ServiceSetupResult {
    bool ok = false;
    QList<ConfiguratorMessage> messages; // to show, in order
};

// Stops a running service, installs it when its unit is missing (with the installation's
// registry values), then starts it. `running` is the service running check.
ServiceSetupResult installAndStartService(const QString &executable, const std::function<bool()> &running);
// When the service is installed: stops it, waits for it to end, and removes it.
ServiceSetupResult removeInstalledService(const QString &executable, const std::function<bool()> &running);
