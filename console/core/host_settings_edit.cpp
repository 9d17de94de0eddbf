// Applying the modify-connection dialog's values to a host and its service.
#include "console/core/host_settings_edit.h"

#include "console/core/host_record.h"
#include "console/core/smart_tcp_timer.h"

#include <QPointer>
#include <QTimer>

const char SmtpAccountHelpUrl[] = "https://en.wikipedia.org/wiki/Simple_Mail_Transfer_Protocol";

namespace {

// The delay handed to the client's idle timer after an edit.
const int IdleHandOverMs = 500;
// The period of the busy check in whenClientIdle.
const int IdleCheckMs = 100;

bool validIndex(int index)
{
    // A record without a client is refused too, so later code can use the client without a null
    // check.
    return index >= 0 && index < static_cast<int>(hostTable.size()) && hostTable[static_cast<size_t>(index)].client;
}

// A text field travels inside a "~;"-separated record of a "]!["-separated line.
bool fitsInRecord(const QString &text)
{
    // Each of these would break the framing. For example, a subject "a~;b" would add a field and
    // shift every field after it.
    return !text.contains(QStringLiteral("~;")) && !text.contains(QStringLiteral("]![")) && !text.contains('\n')
        && !text.contains('\r');
}

} // namespace

HostEditValues editValuesOf(const HostRecord &host)
{
    HostEditValues v;
    v.port = host.port;
    v.pollInterval = host.pollInterval;
    v.smartInterval = host.smartInterval;
    v.freeSpaceInterval = host.freeSpaceInterval;
    v.warnTemp = host.warnTemp;
    v.critTemp = host.critTemp;
    v.popupNotify = host.popupNotify;
    v.emailNotify = host.emailNotify;
    v.logSysEvLog = host.logSysEvLog;
    v.monitoring = host.monitoring;
    v.smtpFrom = host.smtpFrom;
    v.smtpTo = host.smtpTo;
    v.smtpSubj = host.smtpSubj;
    v.smtpServer = host.smtpServer;
    v.smtpPort = host.smtpPort;
    v.smtpNeedAuth = host.smtpNeedAuth;
    v.smtpUser = host.smtpUser;
    v.smtpPass = host.smtpPass;
    return v;
}

QString hostEditProblem(const HostEditValues &v)
{
    // The upper bound (360000000) also fits in int, which the cast of pollInterval in
    // applyHostEdit relies on.
    for (qint64 interval : { v.pollInterval, v.smartInterval, v.freeSpaceInterval }) {
        if (interval < 1000 || interval > MaxIntervalMs)
            return QStringLiteral("Every interval must lie between 1 second and 100 hours.");
    }
    // Equal temperatures are refused as well as a higher warning value.
    if (v.warnTemp >= v.critTemp)
        return QStringLiteral("The warning temperature must be lower than the critical temperature.");
    // The port is a quint16, so 0 is the only value out of range here.
    if (v.port == 0)
        return QStringLiteral("The port must lie between 1 and 65535.");
    if (v.smtpPort < 1 || v.smtpPort > 65535)
        return QStringLiteral("The SMTP port must lie between 1 and 65535.");
    for (const QString &text : { v.smtpFrom, v.smtpTo, v.smtpSubj, v.smtpServer, v.smtpUser, v.smtpPass }) {
        if (!fitsInRecord(text))
            return QStringLiteral("The SMTP settings may not contain \"~;\", \"]![\" or line breaks.");
    }
    // Checks run in order, and only the first problem is reported; an empty string means the
    // values can be sent.
    return QString();
}

bool applyHostEdit(int index, const HostEditValues &v)
{
    if (!validIndex(index))
        return false;
    HostRecord &host = hostTable[static_cast<size_t>(index)];
    // This fits in int only when the values have passed hostEditProblem.
    host.pollInterval = static_cast<int>(v.pollInterval);
    host.smartInterval = v.smartInterval;
    host.freeSpaceInterval = v.freeSpaceInterval;
    host.popupNotify = v.popupNotify;
    host.emailNotify = v.emailNotify;
    host.logSysEvLog = v.logSysEvLog;
    host.monitoring = v.monitoring;
    // The edited port goes to servicePort (the SET field); host.port, where the console connects,
    // is not changed here.
    host.servicePort = v.port;
    host.critTemp = v.critTemp;
    host.warnTemp = v.warnTemp;
    host.smtpNeedAuth = v.smtpNeedAuth;
    host.smtpPort = v.smtpPort;
    host.smtpFrom = v.smtpFrom;
    host.smtpTo = v.smtpTo;
    host.smtpSubj = v.smtpSubj;
    host.smtpServer = v.smtpServer;
    host.smtpUser = v.smtpUser;
    host.smtpPass = v.smtpPass;
    SMART_Tcp_Timer *client = host.client.get();
    // When the last exchange failed, the values are only stored on the console and no SET goes
    // out.
    if (host.lastExchangeOk) {
        // A SET asked for while a poll runs would be dropped: it waits for the poll to end.
        QPointer<SMART_Tcp_Timer> guard(client);
        // The QPointer makes the deferred call do nothing if the client is deleted before it
        // becomes idle, for example after removeHost.
        whenClientIdle(client, [guard] {
            if (guard)
                guard->setNewSettings_Host();
        });
    }
    // The idle timer starts whether or not a SET was queued.
    client->startIdleTimer(IdleHandOverMs);
    return true;
}

QString smtpTestFields(const HostEditValues &v)
{
    // Port and auth flag fill %1 and %2 first; the multi-argument arg then fills %3 to %8 in one
    // pass, so a "%" inside an SMTP text is not taken as a placeholder. For example, port 25 with
    // auth off starts "25~;0~;".
    return QStringLiteral("%1~;%2~;%3~;%4~;%5~;%6~;%7~;%8")
        .arg(v.smtpPort)
        .arg(v.smtpNeedAuth ? 1 : 0)
        .arg(v.smtpFrom, v.smtpTo, v.smtpServer, v.smtpSubj, v.smtpUser, v.smtpPass);
}

bool smtpTestPassed(const QString &result)
{
    // Any result without that text passes, including an empty one.
    return !result.contains(QStringLiteral("SMTP error: "));
}

void whenClientIdle(SMART_Tcp_Timer *client, const std::function<void()> &action)
{
    // When the client is idle, the action runs before this call returns.
    if (!client->busy()) {
        action();
        return;
    }
    // The timer is a child of the client, and the connection's context is the client, so both go
    // away with the client.
    auto *check = new QTimer(client);
    check->setInterval(IdleCheckMs);
    // The action is captured by copy, because the caller's reference need not outlive this call.
    QObject::connect(check, &QTimer::timeout, client, [client, check, action] {
        if (client->busy())
            return;
        // The timer is stopped and released before the action runs, so the action runs once.
        check->stop();
        check->deleteLater();
        action();
    });
    check->start();
}

bool startSmtpTest(int index, const QString &fields)
{
    if (!validIndex(index))
        return false;
    QPointer<SMART_Tcp_Timer> client(hostTable[static_cast<size_t>(index)].client.get());
    whenClientIdle(client, [client, fields] {
        if (client)
            client->sendSmtpTest(fields);
    });
    return true;
}
