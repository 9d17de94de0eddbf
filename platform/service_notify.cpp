#include "platform/service_notify.h"

#include <systemd/sd-daemon.h>

bool startedByServiceManager()
{
    return !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET");
}

void notifyServiceManager(const QString &report)
{
    // Keeps NOTIFY_SOCKET so that every later report reaches the manager too.
    sd_notify(0, report.toUtf8().constData());
}
