// The service object: start, stop, pause, resume and custom commands drive the protocol server.
#pragma once

#include "platform/accounts.h"
#include "platform/event_log.h"
#include "platform/machine_backends.h"

#include "service/protocol/tw_daemon.h"

#include <QPointer>

class QCoreApplication;
class localDaemon;

class AlertNotifier;

class TwService {
public:
    TwService(QCoreApplication &application, MachineBackends machine, EventLog &eventLog, const AccountSource &accounts,
        AlertNotifier &alerts);
    ~TwService();

    void start();
    // Pauses the server; the host then ends the event loop and destroys the server.
    void stop();
    void pause();
    void resume();
    void processCommand(int code);

    TwDaemon *daemon() const { return m_daemon; }
    // Destroys the server, which stops the scans and saves the configuration.
    void destroyDaemon();

private:
    void logMessage(EventType type, const QString &text);

    QCoreApplication &m_application;
    MachineBackends m_machine;
    EventLog &m_eventLog;
    const AccountSource &m_accounts;
    AlertNotifier &m_alerts;
    QPointer<TwDaemon> m_daemon;
    QPointer<localDaemon> m_localDaemon;
};
