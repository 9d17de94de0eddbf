// The service object: start, stop, pause, resume and custom commands drive the protocol server.
#pragma once

#include "platform/accounts.h"
#include "platform/machine_backends.h"
#include "service/alerts/event_log_alert_notifier.h"
#include "service/host/qt_service_base.h"
#include "service/protocol/tw_daemon.h"

#include <QPointer>
#include <memory>

class QCoreApplication;
class localDaemon;
class MetricsServer;

class TwService : public QtServiceBase {
public:
    TwService(int argc, char **argv, const AccountSource &accounts);
    ~TwService() override;

    void start() override;
    // Pauses the server; the host then ends the event loop and destroys the server.
    void stop() override;
    void pause() override;
    void resume() override;
    void processCommand(int code) override;
    void createApplication(int &argc, char **argv) override;
    int executeApplication() override;
    void destroyApplication() override;

    TwDaemon *daemon() const { return m_daemon; }
    // Destroys the server, which stops the scans and saves the configuration.
    void destroyDaemon();

private:
    const AccountSource &m_accounts;
    EventLogAlertNotifier m_alerts;
    std::unique_ptr<QCoreApplication> m_application;
    QPointer<TwDaemon> m_daemon;
    QPointer<localDaemon> m_localDaemon;
    QPointer<MetricsServer> m_metrics;
};
