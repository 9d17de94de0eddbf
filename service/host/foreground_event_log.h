// The host's event log: every entry goes to the system log, and in the foreground it is also
// shown on the terminal.
#pragma once

#include "platform/event_log.h"

class ForegroundEventLog : public EventLog {
public:
    explicit ForegroundEventLog(EventLog &systemLog)
        : m_systemLog(systemLog)
    {
    }
    void report(const QString &source, EventType type, const QString &text) override;
    void setShownOnTerminal(bool shown) { m_shownOnTerminal = shown; }

private:
    EventLog &m_systemLog;
    bool m_shownOnTerminal = false;
};
