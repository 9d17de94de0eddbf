#include "service/host/service_host.h"

#include "platform/accounts.h"
#include "platform/machine_backends.h"
#include "service/alerts/event_log_alert_notifier.h"
#include "service/host/foreground_event_log.h"
#include "service/host/service_settings.h"
#include "service/host/tw_service.h"
#include "service/host/unix_signal_watcher.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

int runInForeground(int argc, char **argv)
{
    // Qt's own event dispatcher keeps socket notifiers in a hash; the GLib one searches a list
    // on every connection's end, which shows with hundreds of consoles polling at once.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    ForegroundEventLog eventLog(systemEventLog());
    EventLogAlertNotifier alerts(eventLog);
    const MachineBackends machine = selectMachineBackends();
    eventLog.report(
        ServiceName, EventType::Information, QStringLiteral("Drives and volumes of %1.").arg(machine.description));
    TwService service(application, machine, eventLog, systemAccounts(), alerts);
    UnixSignalWatcher stopSignals;
    QObject::connect(&stopSignals, &UnixSignalWatcher::stopRequested, &application, [&service, &application] {
        service.stop();
        application.quit();
    });
    service.start();
    const int exitCode = application.exec();
    service.destroyDaemon();
    return exitCode;
}

} // namespace

int runServiceHost(int argc, char **argv)
{
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (command == QLatin1String("-e") || command == QLatin1String("-exec"))
        return runInForeground(argc, argv);
    std::fprintf(stderr, "The service %s could not start\n", qPrintable(ServiceName));
    return -4;
}
