// Controls the installed service from another process: install and remove its unit, ask
// whether it is installed and running, and send it controls over its control socket.
#pragma once

#include <QString>

class QtServiceController {
public:
    explicit QtServiceController(const QString &name);

    QString serviceName() const { return m_name; }
    bool isInstalled() const;
    // True when the control socket answers interrogate with a state other than stopped.
    bool isRunning() const;
    // Asks the service to stop and waits until it has (200 ms steps, 10 at most).
    bool stop();
    bool pause();
    bool resume();
    // Sends user code `code` + 128; only codes 0 to 127 are sent, and only to an installed,
    // running service.
    bool sendCommand(int code);
    bool uninstall();
    // Why the last operation failed.
    QString lastError() const { return m_lastError; }

    // Installs the service's unit for `path`; `account` runs it (empty: root); a password has
    // no meaning for a unit and is ignored.
    static bool install(
        const QString &path, const QString &account, const QString &password, const QString &description);
    static QString runningProgramPath();

private:
    // The state the service answered to `control`, or -1 when it did not answer.
    int sendControl(int control);

    QString m_name;
    QString m_lastError;
};
