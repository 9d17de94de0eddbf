#include "service/alerts/event_log_alert_notifier.h"

void EventLogAlertNotifier::writeEventLog(const QString &text, EventType type, int, int)
{
    m_eventLog.report(AlertEventSource, type, text);
}

bool EventLogAlertNotifier::sendAlarmMail(int, const QString &)
{
    // The SMTP sender is not part of this service yet; the mail is dropped.
    return true;
}
