#include "service/host/service_host.h"

#include "platform/accounts.h"
#include "platform/machine_backends.h"
#include "service/alerts/event_log_alert_notifier.h"
#include "service/host/foreground_event_log.h"
#include "service/settings/service_settings.h"
#include "service/host/tw_service.h"
#include "service/host/unix_signal_watcher.h"

#include <QCoreApplication>
#include <cstdio>
#include <vector>

namespace {

int runInForeground(int argc, char **argv)
{
    // Qt's own event dispatcher keeps socket notifiers in a hash; the GLib one searches a list
    // on every connection's end, which shows with hundreds of consoles polling at once.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // The application sees the arguments after "-e".
    std::vector<char *> arguments { argv[0] };
    arguments.insert(arguments.end(), argv + 2, argv + argc);
    int argumentCount = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    QCoreApplication application(argumentCount, arguments.data());
    ForegroundEventLog eventLog(systemEventLog());
    EventLogAlertNotifier alerts(eventLog);
    const MachineBackends machine = selectMachineBackends();
    // Said on the terminal only: the event log keeps the service's own entries.
    std::fprintf(stderr, "Drives and volumes of %s.\n", qPrintable(machine.description));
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
