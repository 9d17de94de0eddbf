// Where the health check sends its findings: the system event log and the alert mail.
#pragma once

#include "platform/event_log.h"

#include <QString>

class smtp_sender;

class AlertNotifier {
public:
    virtual ~AlertNotifier() = default;

    // One entry in the event log under the alert source. The health check passes the warning type with event id 2
    // or the error type with event id 3, and category 0.
    virtual void writeEventLog(const QString &text, EventType type, int eventId, int category) = 0;

    // Starts the alert mail of the given level (2 WARNING, 3 ALARM) with the findings as its text. False when a mail
    // is still in progress: this one is then dropped.
    virtual bool sendAlarmMail(int level, const QString &text) = 0;

    // The one SMTP client that alert mails and SMTP tests share; none where no mail can be sent.
    virtual smtp_sender *mailSender() { return nullptr; }
};
