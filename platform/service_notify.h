// Readiness and status reports to the service manager (systemd's notification socket).
#pragma once

#include <QString>

// True when the service manager started this process and listens for its reports.
bool startedByServiceManager();
// Sends one report such as "READY=1" or "STATUS=Paused"; nothing happens outside the manager.
void notifyServiceManager(const QString &report);
