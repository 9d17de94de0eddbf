// The values of the modify-connection dialog, their checks, and handing them to the host and
// its service (the SET exchange, then the idle timer that restarts monitoring).
#pragma once

#include <QString>
#include <functional>

class SMART_Tcp_Timer;
struct HostRecord;

struct HostEditValues {
    quint16 port = 5000; // the service's port, also where the console connects afterwards
    qint64 pollInterval = 60000; // ms
    qint64 smartInterval = 60000; // ms
    qint64 freeSpaceInterval = 120000; // ms
    int warnTemp = 55;
    int critTemp = 65;
    bool popupNotify = false;
    bool emailNotify = false;
    bool logSysEvLog = false;
    bool monitoring = true;
    QString smtpFrom;
    QString smtpTo;
    QString smtpSubj;
    QString smtpServer;
    int smtpPort = 25;
    bool smtpNeedAuth = false;
    QString smtpUser;
    QString smtpPass;
};

// The largest interval the service keeps (360000 s); the console's poll interval is held to it too.
constexpr qint64 MaxIntervalMs = 360000000;

HostEditValues editValuesOf(const HostRecord &host);
// Empty when the values can be sent, else the reason they cannot (for a message box).
QString hostEditProblem(const HostEditValues &values);
// Copies the values into host `index`; sends them with a SET exchange when its last exchange
// succeeded (after the exchange in progress, if any), and starts the client's idle timer
// (500 ms), so that `settingsUpdated` follows once the client is idle. False for a bad index.
bool applyHostEdit(int index, const HostEditValues &values);

// The SMTP settings of a test: "port~;auth~;from~;to~;server~;subject~;user~;password".
QString smtpTestFields(const HostEditValues &values);
// A test result passes unless it holds "SMTP error: ".
bool smtpTestPassed(const QString &result);
// Runs `action` once the client has no exchange running (at once when idle).
void whenClientIdle(SMART_Tcp_Timer *client, const std::function<void()> &action);
// Starts an SMTP test exchange of host `index` with the given settings once its client is idle.
bool startSmtpTest(int index, const QString &fields);

// The page opened by "Get SMTP Account": what the settings of an SMTP account mean.
extern const char SmtpAccountHelpUrl[];
