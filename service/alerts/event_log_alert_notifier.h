// Alerts written to the system event log under the alert source. Mail is not sent yet.
#pragma once

#include "platform/event_log.h"
#include "service/alerts/alert_notifier.h"

class EventLogAlertNotifier : public AlertNotifier {
public:
    explicit EventLogAlertNotifier(EventLog &eventLog)
        : m_eventLog(eventLog)
    {
    }
    void writeEventLog(const QString &text, EventType type, int eventId, int category) override;
    bool sendAlarmMail(int level, const QString &text) override;

private:
    EventLog &m_eventLog;
};

inline const QString AlertEventSource = QStringLiteral("OrvexTarnwatch");
