// The service host's base: the service's identity, its command line, its event-log entries and
// the two ways of running it (under the service manager, or as a regular application).
#pragma once

#include "service/host/foreground_event_log.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

class QCoreApplication;

class QtServiceBase {
public:
    enum MessageType { Success = 0, Error = 1, Warning = 2, Information = 3 };
    enum ServiceFlag { Default = 0, CanBeSuspended = 1, CannotBeStopped = 2, NeedsStopOnShutdown = 4 };
    // The states reported to the service manager and answered on the control socket.
    enum State {
        Stopped = 1,
        StartPending = 2,
        StopPending = 3,
        Running = 4,
        ContinuePending = 5,
        PausePending = 6,
        Paused = 7
    };

    QtServiceBase(int argc, char **argv, const QString &name);
    virtual ~QtServiceBase();

    QString serviceName() const { return m_name; }
    QString serviceDescription() const { return m_description; }
    void setServiceDescription(const QString &description) { m_description = description; }
    int serviceFlags() const { return m_flags; }
    void setServiceFlags(int flags) { m_flags = flags; }
    QStringList arguments() const { return m_arguments; }

    // Runs the command line; the process exit code.
    int exec();
    // One event-log entry under the service's name.
    void logMessage(const QString &message, MessageType type = Success, int id = 0, uint category = 0,
        const QByteArray &data = QByteArray());
    EventLog &eventLog() { return m_eventLog; }

    int serviceState() const { return m_state; }
    void setServiceState(int state) { m_state = state; }

    static QtServiceBase *instance() { return s_instance; }

    // Slot order of the service's operations.
    virtual void start() = 0;
    virtual void stop() { }
    virtual void pause() { }
    virtual void resume() { }
    virtual void processCommand(int code) { }
    // Makes the application object from the argument vector; none means failure.
    virtual void createApplication(int &argc, char **argv) = 0;
    // Runs the event loop; its exit code.
    virtual int executeApplication() = 0;
    // Deletes the application object and everything it owns.
    virtual void destroyApplication() = 0;

private:
    int runAsService();
    int runAsApplication(const QStringList &arguments);
    // The event loop with the control socket served beside it; `underManager` adds the
    // startup control and the reports to the service manager.
    int runWithControls(const QStringList &arguments, bool underManager);

    static QtServiceBase *s_instance;
    QString m_name;
    QString m_description;
    int m_flags = Default;
    QStringList m_arguments;
    std::atomic_int m_state { Stopped };
    ForegroundEventLog m_eventLog;
    // The argument vector the application object keeps pointers into.
    int m_applicationArgc = 0;
    std::vector<QByteArray> m_applicationArgumentBytes;
    std::vector<char *> m_applicationArgv;
};
