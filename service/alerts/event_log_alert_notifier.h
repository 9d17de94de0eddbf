// Alerts written to the system event log under the alert source, and the alert mail; a mail that fails says why in
// the event log.
#pragma once

#include "platform/event_log.h"
#include "service/alerts/alert_notifier.h"
#include "service/alerts/smtp_sender.h"

#include <memory>

class EventLogAlertNotifier : public AlertNotifier {
public:
    explicit EventLogAlertNotifier(EventLog &eventLog, const SmtpLimits &limits = smtpLimitsFromEnvironment());
    ~EventLogAlertNotifier() override;

    void writeEventLog(const QString &text, EventType type, int eventId, int category) override;
    // Builds the alert mail from the service settings and starts it. False when another mail is in progress: this
    // one is not sent, and the event log says so.
    bool sendAlarmMail(int level, const QString &text) override;
    smtp_sender *mailSender() override { return m_sender.get(); }

private:
    void alarmMailFailed();

    EventLog &m_eventLog;
    std::unique_ptr<smtp_sender> m_sender;
    bool m_alarmMailInProgress = false;
};

inline const QString AlertEventSource = QStringLiteral("OrvexTarnwatch");
