// The system event log: host events and alerts, each under a source name.
#pragma once

#include <QString>

enum class EventType { Success, Information, Warning, Error };

class EventLog {
public:
    virtual ~EventLog() = default;
    virtual void report(const QString &source, EventType type, const QString &text) = 0;
};

// The log of this machine (syslog, facility daemon). Best effort: dropped when nobody listens.
EventLog &systemEventLog();
