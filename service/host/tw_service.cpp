/*
 * Hosts the protocol servers under the service base. createApplication builds the Qt application,
 * and start creates the TCP daemon, the local-channel daemon and the metrics server as its
 * children and logs each outcome. Stop, pause, resume and custom commands reach the TCP daemon
 * only while it exists, and the servers are torn down before the application goes.
 */
#include "service/host/tw_service.h"

#include "platform/environment.h"
#include "platform/run_directory.h"
#include "service/metrics/metrics_server.h"
#include "service/metrics/metrics_service.h"
#include "service/protocol/local_daemon.h"
#include "service/protocol/tw_daemon.h"
#include "service/settings/service_settings.h"

#include <QCoreApplication>

TwService::TwService(int argc, char **argv, const AccountSource &accounts)
    : QtServiceBase(argc, argv, ServiceName)
    , m_accounts(accounts)
    , m_alerts(eventLog())
{
    setServiceDescription(QStringLiteral("Disk Monitoring Local Service"));
    setServiceFlags(CanBeSuspended);
}

TwService::~TwService()
{
    // Deletes the servers, then the application they are parented to.
    destroyApplication();
}

void TwService::createApplication(int &argc, char **argv)
{
    // Qt's own event dispatcher keeps socket notifiers in a hash; the GLib one searches a list
    // on every connection's end, which shows with hundreds of consoles polling at once.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // QCoreApplication keeps a reference to argc, which is why argc comes by reference from the
    // caller.
    m_application = std::make_unique<QCoreApplication>(argc, argv);
}

int TwService::executeApplication()
{
    // Returns -1 when createApplication has not run.
    return m_application ? m_application->exec() : -1;
}

void TwService::destroyApplication()
{
    destroyDaemon();
    m_application.reset();
}

void TwService::start()
{
    const ServiceSettings &settings = serviceSettings();
    const MachineBackends machine = selectMachineBackends();
    logMessage(QStringLiteral("Drives and volumes of %1.").arg(machine.description), Information);
    // Needs createApplication first, since the application is the parent of every object made
    // here. Listening is checked right after construction.
    m_daemon = new TwDaemon(machine, m_accounts, m_alerts, m_application.get());
    if (m_daemon->isListening())
        logMessage(QStringLiteral("Binding to port: %1. Path to service: %2. Version: %3")
                       .arg(m_daemon->serverPort())
                       .arg(settings.serviceDirectory, settings.versionString));
    else
        logMessage(
            QStringLiteral("Failed to bind to port: %1. Version: %2").arg(settings.Port).arg(settings.versionString));
    // Reports failures after start; with the daemon as context, the connection ends when the
    // daemon is deleted.
    QObject::connect(m_daemon, &TwDaemon::listenFailed, m_daemon, [this](qint32 port) {
        logMessage(
            QStringLiteral("Failed to bind to port: %1. Version: %2").arg(port).arg(serviceSettings().versionString));
    });
    m_localDaemon = new localDaemon(m_application.get());
    m_localDaemon->setCommandTarget(m_daemon);
    // Socket permissions are restricted only after a successful listen.
    if (m_localDaemon->listenOnChannel(localChannelSocketPath(localChannelName()))) {
        // Only root and the service group (or the service's own user) may connect.
        restrictSocketAccess(m_localDaemon->fullServerName(), SocketAccess::OwnerAndServiceGroup);
        logMessage(QStringLiteral("Local server started. Path to service: %1. Version: %2")
                       .arg(settings.serviceDirectory, settings.versionString));
    } else {
        logMessage(QStringLiteral("Unable to start the local server. Version: %1").arg(settings.versionString), Error);
    }
    QString metricsMessage;
    m_metrics = startMetricsServer(m_application.get(), metricsMessage);
    // An empty message means metrics are off and nothing is logged; a message without a server is
    // logged as an error.
    if (!metricsMessage.isEmpty())
        logMessage(metricsMessage, m_metrics ? Information : Error);
}

void TwService::stop()
{
    if (m_daemon)
        m_daemon->pauseService();
}

void TwService::pause()
{
    if (m_daemon)
        m_daemon->pauseService();
}

void TwService::resume()
{
    if (m_daemon)
        m_daemon->resumeService();
}

// The code is ignored: every custom command starts a drive count check.
void TwService::processCommand(int)
{
    if (m_daemon)
        m_daemon->startDriveCountCheck();
}

void TwService::destroyDaemon()
{
    // QPointer yields null for objects already gone, so a repeated call deletes nothing. The TCP
    // daemon, which the local daemon sends commands to, goes last.
    delete m_metrics.data();
    delete m_localDaemon.data();
    delete m_daemon.data();
}
