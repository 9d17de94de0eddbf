// Event-log alerts and the alert mail; a failed alert mail is logged with its reason.
#include "service/alerts/event_log_alert_notifier.h"

#include "service/alerts/smtp_sender_message.h"
#include "service/settings/service_settings.h"

#include <QDateTime>
#include <QHostInfo>

EventLogAlertNotifier::EventLogAlertNotifier(EventLog &eventLog, const SmtpLimits &limits)
    : m_eventLog(eventLog)
    , m_sender(std::make_unique<smtp_sender>(limits))
{
    QObject::connect(
        m_sender.get(), &smtp_sender::smtpSenderOk, m_sender.get(), [this] { m_alarmMailInProgress = false; });
    QObject::connect(m_sender.get(), &smtp_sender::smtpSenderError, m_sender.get(), [this] { alarmMailFailed(); });
}

EventLogAlertNotifier::~EventLogAlertNotifier() = default;

void EventLogAlertNotifier::writeEventLog(const QString &text, EventType type, int, int)
{
    m_eventLog.report(AlertEventSource, type, text);
}

bool EventLogAlertNotifier::sendAlarmMail(int level, const QString &text)
{
    if (m_sender->isSending()) {
        m_eventLog.report(AlertEventSource, EventType::Warning,
            QStringLiteral("The alert mail was not sent: another mail was still in progress."));
        return false;
    }
    const ServiceSettings &settings = serviceSettings();
    SmtpMailSettings mail;
    mail.port = settings.smtpPort;
    mail.needAuth = settings.smtpNeedAuth;
    mail.from = settings.smtpFrom;
    mail.to = settings.smtpTo;
    mail.server = settings.smtpServer;
    mail.subject = settings.smtpSubj;
    mail.user = settings.smtpUser;
    mail.password = settings.smtpPass;
    m_sender->setMailSettings(mail);
    m_sender->message = normaliseMessageText(
        alarmMailText(mail, level, QHostInfo::localHostName(), QDateTime::currentDateTime(), text));
    m_alarmMailInProgress = true;
    m_sender->startMail();
    return true;
}

void EventLogAlertNotifier::alarmMailFailed()
{
    if (!m_alarmMailInProgress)
        return; // the outcome of an SMTP test goes to the client that asked
    m_alarmMailInProgress = false;
    // The logged form of the outcome hides the password line of the transcript.
    m_eventLog.report(AlertEventSource, EventType::Error,
        QStringLiteral("The alert mail was not sent. ") + m_sender->lastOutcomeForLog());
}
