// In the foreground every event-log entry is also shown on the terminal.
#pragma once

#include "platform/event_log.h"

class ForegroundEventLog : public EventLog {
public:
    explicit ForegroundEventLog(EventLog &systemLog)
        : m_systemLog(systemLog)
    {
    }
    void report(const QString &source, EventType type, const QString &text) override;

private:
    EventLog &m_systemLog;
};
