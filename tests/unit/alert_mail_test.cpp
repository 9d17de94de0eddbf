// The alert mail of the health check: sent through the mail sender with the service settings, and a mail that was
// not sent says why in the event log, without the password.
#include "service/alerts/event_log_alert_notifier.h"
#include "service/settings/service_settings.h"
#include "support/smtp_test_server.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Records every event the notifier reports, in order, so tests can check both how many there were
// and their text.
class RecordingEventLog : public EventLog {
public:
    struct Entry {
        QString source;
        EventType type;
        QString text;
    };
    QList<Entry> entries;
    void report(const QString &source, EventType type, const QString &text) override
    {
        entries << Entry { source, type, text };
    }
};

class AlertMail : public ::testing::Test {
protected:
    // Starts from default settings and fills in a complete SMTP setup with login, so each test
    // only has to set the port of its own server.
    void SetUp() override
    {
        setServiceSettingsDefaults();
        ServiceSettings &settings = serviceSettings();
        settings.smtpServer = QStringLiteral("127.0.0.1");
        settings.smtpFrom = QStringLiteral("tarnwatch@example.test");
        settings.smtpTo = QStringLiteral("admin@example.test");
        settings.smtpSubj = QStringLiteral("Disk alert");
        settings.smtpNeedAuth = true;
        settings.smtpUser = QStringLiteral("watcher");
        settings.smtpPass = QStringLiteral("s3cret-Pw");
    }
    // Defaults are restored because the settings are shared across the whole process and would
    // otherwise leak into later tests.
    void TearDown() override { setServiceSettingsDefaults(); }

    // Runs the event loop until the sender is free again.
    void waitUntilFree(int timeoutMs = 15000)
    {
        // The sender works through the event loop, so qWait() is needed both to let it progress
        // and to wait; a sender still busy after the timeout fails the test.
        QElapsedTimer clock;
        clock.start();
        while (notifier.mailSender()->isSending() && clock.elapsed() < timeoutMs)
            QTest::qWait(10);
        ASSERT_FALSE(notifier.mailSender()->isSending());
    }

    RecordingEventLog eventLog;
    EventLogAlertNotifier notifier { eventLog, SmtpLimits { 2000, 1500 } };
};

} // namespace

TEST_F(AlertMail, DeliversTheAlertTextUnderItsHeading)
{
    SmtpTestServer server;
    // The server accepts exactly the user and password set in SetUp, so the login succeeds.
    ASSERT_TRUE(server.start({ "--auth", "watcher:s3cret-Pw" }));
    serviceSettings().smtpPort = server.port();
    EXPECT_TRUE(notifier.sendAlarmMail(3, QStringLiteral("ID: 0 Model\n   Parameter ID 5=4")));
    waitUntilFree();
    ASSERT_EQ(server.mails().size(), 1);
    // Splitting on CRLF yields seven parts: three headers, the "ALARM from" heading with the host
    // name, two body lines, and an empty last part after the final CRLF.
    const QStringList lines = server.mails().at(0).value("content").toString().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7) << lines.join('|').toStdString();
    EXPECT_EQ(lines.mid(0, 3),
        QStringList({ "From: tarnwatch@example.test", "To: admin@example.test", "Subject: Disk alert" }));
    EXPECT_TRUE(lines.at(3).startsWith(QStringLiteral("ALARM from (") + QHostInfo::localHostName() + ") "))
        << lines.at(3).toStdString();
    EXPECT_EQ(lines.mid(4), QStringList({ "ID: 0 Model", "   Parameter ID 5=4", "" }));
    // A delivered mail leaves nothing in the event log.
    EXPECT_TRUE(eventLog.entries.isEmpty());
}

TEST_F(AlertMail, MailThatWasNotSentSaysWhyInTheEventLog)
{
    // Binds a free port and closes it again, so nothing listens there and the connection is
    // refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    serviceSettings().smtpPort = probe.serverPort();
    probe.close();
    EXPECT_TRUE(notifier.sendAlarmMail(2, QStringLiteral("ID: 0 Model")));
    waitUntilFree();
    ASSERT_EQ(eventLog.entries.size(), 1);
    EXPECT_EQ(eventLog.entries.at(0).source, AlertEventSource);
    EXPECT_EQ(eventLog.entries.at(0).type, EventType::Error);
    EXPECT_EQ(eventLog.entries.at(0).text,
        QStringLiteral("The alert mail was not sent. SMTP error: ConnectionRefusedError. Check Your SMTP Settings."));

    // A refused login: the dialogue is logged, the password line is not.
    SmtpTestServer server;
    // This server expects a different password, so the login is refused.
    ASSERT_TRUE(server.start({ "--auth", "watcher:other-Pw" }));
    serviceSettings().smtpPort = server.port();
    EXPECT_TRUE(notifier.sendAlarmMail(2, QStringLiteral("ID: 0 Model")));
    waitUntilFree();
    ASSERT_EQ(eventLog.entries.size(), 2);
    const QString text = eventLog.entries.at(1).text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("The alert mail was not sent. SMTP error: Unexpected reply")));
    EXPECT_TRUE(text.contains(QStringLiteral("AUTH LOGIN")));
    // AUTH LOGIN sends the password in Base64, so the logged dialogue must contain neither the
    // encoded nor the plain password.
    EXPECT_FALSE(text.contains(QString::fromLatin1(QByteArray("s3cret-Pw").toBase64())));
    EXPECT_FALSE(text.contains(QStringLiteral("s3cret-Pw")));
}

TEST_F(AlertMail, MailWhileAnotherIsInProgressIsNotSentAndSaysSo)
{
    SmtpTestServer server;
    // The stall server accepts the connection but never answers, so the first mail stays in
    // progress until the sender gives up.
    ASSERT_TRUE(server.start({}, QStringLiteral("stall")));
    serviceSettings().smtpPort = server.port();
    EXPECT_TRUE(notifier.sendAlarmMail(2, QStringLiteral("first")));
    // The second mail is refused at once and logged synchronously, before any event-loop wait.
    EXPECT_FALSE(notifier.sendAlarmMail(2, QStringLiteral("second")));
    ASSERT_EQ(eventLog.entries.size(), 1);
    EXPECT_EQ(eventLog.entries.at(0).text,
        QStringLiteral("The alert mail was not sent: another mail was still in progress."));
    waitUntilFree();
    // After the wait, the first mail has ended with a timeout, which adds the second entry.
    ASSERT_EQ(eventLog.entries.size(), 2);
    EXPECT_TRUE(eventLog.entries.at(1).text.startsWith(
        QStringLiteral("The alert mail was not sent. SMTP error: Time Out 1.5s. The SMTP server did not finish")));
}
