#include "service/host/tw_service.h"

#include "platform/environment.h"
#include "service/settings/service_settings.h"
#include "service/protocol/local_daemon.h"
#include "service/protocol/tw_daemon.h"

#include <QCoreApplication>

TwService::TwService(QCoreApplication &application, MachineBackends machine, EventLog &eventLog,
    const AccountSource &accounts, AlertNotifier &alerts)
    : m_application(application)
    , m_machine(std::move(machine))
    , m_eventLog(eventLog)
    , m_accounts(accounts)
    , m_alerts(alerts)
{
}

TwService::~TwService()
{
    destroyDaemon();
}

void TwService::logMessage(EventType type, const QString &text)
{
    m_eventLog.report(ServiceName, type, text);
}

void TwService::start()
{
    const ServiceSettings &settings = serviceSettings();
    m_daemon = new TwDaemon(m_machine, m_accounts, m_alerts, &m_application);
    if (m_daemon->isListening())
        logMessage(EventType::Success,
            QStringLiteral("Binding to port: %1. Path to service: %2. Version: %3")
                .arg(m_daemon->serverPort())
                .arg(settings.serviceDirectory, settings.versionString));
    else
        logMessage(EventType::Success,
            QStringLiteral("Failed to bind to port: %1. Version: %2").arg(settings.Port).arg(settings.versionString));
    QObject::connect(m_daemon, &TwDaemon::listenFailed, m_daemon, [this](qint32 port) {
        logMessage(EventType::Success,
            QStringLiteral("Failed to bind to port: %1. Version: %2").arg(port).arg(serviceSettings().versionString));
    });
    m_localDaemon = new localDaemon(&m_application);
    m_localDaemon->setCommandTarget(m_daemon);
    if (m_localDaemon->listenOnChannel(localChannelName()))
        logMessage(EventType::Success,
            QStringLiteral("Local server started. Path to service: %1. Version: %2")
                .arg(settings.serviceDirectory, settings.versionString));
    else
        logMessage(EventType::Error,
            QStringLiteral("Unable to start the local server. Version: %1").arg(settings.versionString));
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

void TwService::processCommand(int)
{
    if (m_daemon)
        m_daemon->startDriveCountCheck();
}

void TwService::destroyDaemon()
{
    delete m_localDaemon.data();
    delete m_daemon.data();
}
