/*
 * Event-log reports go to syslog under the daemon facility, with the source as ident and the event
 * type mapped to a priority; systemEventLog hands out one shared instance.
 */
#include "platform/event_log.h"

#include <syslog.h>

namespace {

int priorityOf(EventType type)
{
    switch (type) {
    case EventType::Success:
        return LOG_NOTICE;
    case EventType::Information:
        return LOG_INFO;
    case EventType::Warning:
        return LOG_WARNING;
    case EventType::Error:
        return LOG_ERR;
    }
    // A value outside the four listed types falls back to informational.
    return LOG_INFO;
}

class SyslogEventLog final : public EventLog {
public:
    void report(const QString &source, EventType type, const QString &text) override
    {
        // openlog keeps the ident pointer, so it must outlive the call.
        const QByteArray ident = source.toUtf8();
        openlog(ident.constData(), LOG_PID, LOG_DAEMON);
        syslog(priorityOf(type), "%s", text.toUtf8().constData());
        closelog();
    }
};

} // namespace

EventLog &systemEventLog()
{
    static SyslogEventLog log;
    return log;
}
