// The SMTP sender against real servers on loopback: aiosmtpd with AUTH LOGIN, STARTTLS and TLS from the first byte,
// servers that refuse, stall or never complete a connection, and a scripted server for the exact dialogue.
#include "service/alerts/smtp_sender.h"
#include "service/alerts/smtp_sender_message.h"
#include "support/scoped_variable.h"
#include "support/smtp_test_server.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// finished stays false if no signal arrived before the timeout, so a caller can tell a timeout
// apart from a failure.
struct Outcome {
    bool finished = false;
    bool ok = false;
    QString text;
};

// Starts the mail and runs the event loop until its outcome arrives.
Outcome sendMail(smtp_sender &sender, int timeoutMs = 20000)
{
    Outcome outcome;
    int outcomes = 0;
    // The lambdas capture this function's locals by reference, so both connections are removed
    // before returning; the same sender is reused by later calls.
    const auto ok = QObject::connect(&sender, &smtp_sender::smtpSenderOk, [&](const QString &text) {
        outcome = { true, true, text };
        ++outcomes;
    });
    const auto error = QObject::connect(&sender, &smtp_sender::smtpSenderError, [&](const QString &text) {
        outcome = { true, false, text };
        ++outcomes;
    });
    sender.startMail();
    QElapsedTimer clock;
    clock.start();
    // Polling with qWait keeps the event loop running, which the sender's sockets and timers need
    // to make progress.
    while (!outcome.finished && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    // The extra wait lets a late second signal be counted, so the test can require exactly one
    // outcome per mail.
    QTest::qWait(50); // a second outcome would show here
    QObject::disconnect(ok);
    QObject::disconnect(error);
    EXPECT_EQ(outcomes, 1) << "exactly one outcome per mail";
    // After its outcome the sender must be idle again, so the same object can start the next mail.
    EXPECT_FALSE(sender.isSending());
    return outcome;
}

// Fills the settings with login required and fixed credentials. The message text is built from
// those settings, then normalised and set on the sender separately.
void prepare(smtp_sender &sender, const QString &server, quint16 port, const QString &body = QStringLiteral("Hello"))
{
    SmtpMailSettings settings;
    settings.server = server;
    settings.port = port;
    settings.from = QStringLiteral("tarnwatch@example.test");
    settings.to = QStringLiteral("admin@example.test");
    settings.subject = QStringLiteral("Test");
    settings.needAuth = true;
    settings.user = QStringLiteral("watcher");
    settings.password = QStringLiteral("s3cret-Pw");
    sender.setMailSettings(settings);
    sender.message = normaliseMessageText(mailText(settings, body));
}

// Encodes the UTF-8 bytes, which is how the AUTH LOGIN lines are expected on the wire.
QString base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// The raw-log lines of one kind: "plain" (before any TLS) or "tls".
QByteArrayList rawLines(const QByteArray &log, const QByteArray &kind)
{
    QByteArrayList lines;
    for (const QByteArray &line : log.split('\n')) {
        if (line.startsWith(kind + ' '))
            lines << line.mid(kind.size() + 1);
    }
    return lines;
}

} // namespace

TEST(SmtpSender, DeliversWithAuthLoginInPlainTextWhenTheServerOffersNoStartTls)
{
    SmtpTestServer server;
    ASSERT_TRUE(server.start({ "--auth", "watcher:s3cret-Pw" })) << server.errors().toStdString();
    smtp_sender sender;
    // The body has a lone full stop line and a line starting with one, so stuffing and unstuffing
    // are both visible.
    prepare(sender, QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("line one\n.\n.hidden dot\nend"));
    const Outcome outcome = sendMail(sender);
    ASSERT_TRUE(outcome.ok) << outcome.text.toStdString();

    const QList<QJsonObject> mails = server.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails.at(0).value("login").toString(), QStringLiteral("watcher"));
    EXPECT_EQ(mails.at(0).value("from").toString(), QStringLiteral("tarnwatch@example.test"));
    // The server hands back the content with the doubled full stops removed again, and a final CR
    // LF after "end" even though the body had none.
    EXPECT_EQ(mails.at(0).value("content").toString(),
        QStringLiteral("From: tarnwatch@example.test\r\nTo: admin@example.test\r\nSubject: Test\r\n"
                       "line one\r\n.\r\n.hidden dot\r\nend\r\n"));
    // On the wire each leading full stop is doubled and the data ends with the terminating
    // full-stop line.
    EXPECT_TRUE(server.rawLog().contains(R"(line one\r\n..\r\n..hidden dot\r\nend\r\n.\r\n)"));

    // The transcript: received lines end with a line feed, sent ones with CR LF, in the order of the dialogue.
    const QString &transcript = outcome.text;
    EXPECT_TRUE(transcript.startsWith(QStringLiteral("220 "))) << transcript.toStdString();
    EXPECT_TRUE(transcript.endsWith(QStringLiteral("221 Bye\n"))) << transcript.toStdString();
    const QStringList sent = { "EHLO " + QHostInfo::localHostName() + "\r\n", "250 HELP\n", "AUTH LOGIN\r\n",
        base64("watcher") + "\r\n", base64("s3cret-Pw") + "\r\n", "235 ", "MAIL FROM: <tarnwatch@example.test>\r\n",
        "RCPT TO: <admin@example.test>\r\n", "DATA\r\n", "354 ", "\r\nend\r\n.\r\n", "QUIT\r\n" };
    // Each piece is searched only after the end of the previous one, so the test checks order as
    // well as presence.
    int at = 0;
    for (const QString &piece : sent) {
        const int found = transcript.indexOf(piece, at);
        ASSERT_GE(found, 0) << piece.toStdString() << " after " << at << " in\n" << transcript.toStdString();
        at = found + piece.size();
    }
    EXPECT_EQ(transcript.count(QStringLiteral("AUTH LOGIN\r\n")), 1);
}

TEST(SmtpSender, UpgradesWithStartTlsAndLogsInOnlyInsideTls)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.make()) << certificates.error().toStdString();
    // Trust comes only from the test CA file, with no directory, so the server certificate
    // verifies against that CA.
    ScopedVariable trust("SSL_CERT_FILE", certificates.caFile().toLocal8Bit());
    ScopedVariable noDirectory("SSL_CERT_DIR", QByteArray());
    SmtpTestServer server;
    ASSERT_TRUE(server.start({ "--auth", "watcher:s3cret-Pw", "--cert", certificates.certificate("server"), "--key",
        certificates.key("server"), "--require-tls" }))
        << server.errors().toStdString();
    smtp_sender sender;
    // "localhost" is used instead of the address so the host name can match the server
    // certificate.
    prepare(sender, QStringLiteral("localhost"), server.port());
    const Outcome outcome = sendMail(sender);
    ASSERT_TRUE(outcome.ok) << outcome.text.toStdString();
    ASSERT_EQ(server.mails().size(), 1);
    EXPECT_TRUE(server.mails().at(0).value("tls").toBool());
    EXPECT_EQ(outcome.text.count(QStringLiteral("EHLO ")), 2) << "greeted again after the upgrade";
    EXPECT_TRUE(outcome.text.contains(QStringLiteral("STARTTLS\r\n220 ")));

    const QByteArray log = server.rawLog();
    const QByteArrayList plain = rawLines(log, "plain");
    // Before the upgrade only EHLO and STARTTLS may appear in clear; the login shows up only among
    // the TLS lines.
    ASSERT_EQ(plain.size(), 2) << log.toStdString();
    EXPECT_TRUE(plain.at(0).startsWith("b'EHLO "));
    EXPECT_EQ(plain.at(1), QByteArray("b'STARTTLS\\r\\n'"));
    EXPECT_TRUE(rawLines(log, "tls").join().contains("AUTH LOGIN"));

    // The same sender then talks plain text to a server that offers no STARTTLS.
    SmtpTestServer plainServer;
    ASSERT_TRUE(plainServer.start({ "--auth", "watcher:s3cret-Pw" }));
    // Reusing the upgraded sender checks that TLS from the previous mail does not carry over to a
    // server without STARTTLS.
    prepare(sender, QStringLiteral("127.0.0.1"), plainServer.port());
    EXPECT_TRUE(sendMail(sender).ok);
    ASSERT_EQ(plainServer.mails().size(), 1);
    EXPECT_FALSE(plainServer.mails().at(0).value("tls").toBool());
}

TEST(SmtpSender, CertificateThatDoesNotVerifyEndsTheDialogueBeforeTheLogin)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.make()) << certificates.error().toStdString();
    const struct {
        const char *what;
        QString certificate;
        bool trustTestCa;
    } cases[] = {
        { "self-signed", "stranger", true },
        { "made for another host", "elsewhere", true },
        { "issuer only in a store that is not used: the system's", "server", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // In the third case the file variable is empty, so the test CA is not trusted.
        ScopedVariable trust("SSL_CERT_FILE", c.trustTestCa ? certificates.caFile().toLocal8Bit() : QByteArray());
        ScopedVariable noDirectory("SSL_CERT_DIR", QByteArray());
        SmtpTestServer server;
        ASSERT_TRUE(server.start({ "--auth", "watcher:s3cret-Pw", "--cert", certificates.certificate(c.certificate),
            "--key", certificates.key(c.certificate), "--require-tls" }));
        smtp_sender sender;
        prepare(sender, QStringLiteral("localhost"), server.port());
        const Outcome outcome = sendMail(sender);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.text.startsWith(
            QStringLiteral("SMTP error: The certificate of the SMTP server could not be verified (")))
            << outcome.text.toStdString();
        EXPECT_TRUE(server.mails().isEmpty());
        const QByteArray log = server.rawLog();
        // The failure comes after STARTTLS and before any command inside TLS, so AUTH and the
        // encoded password never reach the server.
        EXPECT_EQ(rawLines(log, "plain").size(), 2) << log.toStdString();
        EXPECT_TRUE(rawLines(log, "tls").isEmpty()) << log.toStdString();
        EXPECT_FALSE(log.contains("AUTH"));
        EXPECT_FALSE(log.contains(base64("s3cret-Pw").toLatin1()));
    }
}

TEST(SmtpSender, SpeaksTlsFromTheFirstByteOnPort465)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.make()) << certificates.error().toStdString();
    ScopedVariable trust("SSL_CERT_FILE", certificates.caFile().toLocal8Bit());
    SmtpTestServer server;
    // Binding a low port needs rights the test may lack, so the test is skipped rather than
    // failed.
    if (!server.start({ "--auth", "watcher:s3cret-Pw", "--cert", certificates.certificate("server"), "--key",
            certificates.key("server"), "--implicit-tls", "--port", "465" }))
        GTEST_SKIP() << "port 465 cannot be bound here: " << server.errors().toStdString();
    smtp_sender sender;
    // The sender is pointed at its own implicit-TLS port constant, which has to be the port the
    // server bound for the mail to arrive.
    prepare(sender, QStringLiteral("localhost"), smtp_sender::ImplicitTlsPort);
    const Outcome outcome = sendMail(sender);
    ASSERT_TRUE(outcome.ok) << outcome.text.toStdString();
    EXPECT_FALSE(outcome.text.contains(QStringLiteral("STARTTLS")));
    ASSERT_EQ(server.mails().size(), 1);
    // No clear-text line is logged at all, since TLS starts with the first byte.
    EXPECT_TRUE(rawLines(server.rawLog(), "plain").isEmpty());
}

TEST(SmtpSender, RefusedPasswordEndsWithTheTranscriptAndFreesTheSender)
{
    SmtpTestServer server;
    ASSERT_TRUE(server.start({ "--auth", "watcher:other-Pw" }));
    smtp_sender sender;
    prepare(sender, QStringLiteral("127.0.0.1"), server.port());
    const Outcome outcome = sendMail(sender);
    EXPECT_FALSE(outcome.ok);
    const QString prefix = QStringLiteral("SMTP error: Unexpected reply from SMTP server.\n");
    // On an unexpected reply the error text is a fixed line followed by the whole transcript, from
    // the greeting to the refusal.
    ASSERT_TRUE(outcome.text.startsWith(prefix + QStringLiteral("220 "))) << outcome.text.toStdString();
    EXPECT_TRUE(outcome.text.endsWith(QStringLiteral("535 5.7.8 Authentication credentials invalid\n")))
        << outcome.text.toStdString();
    EXPECT_FALSE(outcome.text.contains(QStringLiteral("MAIL FROM")));
    // What may be logged keeps the dialogue but not the password line.
    EXPECT_FALSE(sender.lastOutcomeForLog().contains(base64("s3cret-Pw")));
    // In the text kept for logging, the line that carries the password is replaced by the marker
    // and still followed by the server's 535 reply.
    EXPECT_TRUE(sender.lastOutcomeForLog().contains(smtp_sender::HiddenPassword + QStringLiteral("\r\n535 ")));
    EXPECT_TRUE(server.mails().isEmpty());

    // The same sender, now free again, succeeds once the password matches.
    sender.password = QStringLiteral("other-Pw");
    EXPECT_TRUE(sendMail(sender).ok);
    EXPECT_EQ(server.mails().size(), 1);
}

TEST(SmtpSender, ConnectionFailuresEndWithTheirErrorTextAndFreeTheSender)
{
    const struct {
        const char *mode;
        QString expectedStart;
    } cases[] = {
        { "closed port", QStringLiteral("SMTP error: ConnectionRefusedError. Check Your SMTP Settings.") },
        { "backlog", QStringLiteral("SMTP error: Time Out 1s.") },
        { "stall", QStringLiteral("SMTP error: Time Out 1.5s. The SMTP server did not finish the dialogue.\n") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        SmtpTestServer server;
        quint16 port = 0;
        // The probe takes a free loopback port and is destroyed at the end of the block, so
        // nothing listens on that port afterwards.
        if (QByteArray(c.mode) == "closed port") {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            port = probe.serverPort();
        } else {
            ASSERT_TRUE(server.start({}, QString::fromLatin1(c.mode)));
            port = server.port();
        }
        // The two limits show up in the error texts as 1s and 1.5s: the backlog case stops at the
        // first and the stalled dialogue at the second.
        smtp_sender sender(SmtpLimits { 1000, 1500 });
        prepare(sender, QStringLiteral("127.0.0.1"), port);
        const Outcome outcome = sendMail(sender, 10000);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.text.startsWith(c.expectedStart)) << outcome.text.toStdString();
    }
    smtp_sender sender;
    // Port 0 is refused with its own error text.
    prepare(sender, QStringLiteral("127.0.0.1"), 0);
    EXPECT_EQ(sendMail(sender).text, QStringLiteral("SMTP error: Invalid SMTP port 0. Check Your SMTP Settings."));
}

namespace {

// A server that plays a fixed part: each line it receives gets the next reply of the script; the body of DATA is
// taken up to its final "." line. A reply may come in two parts, the second after a pause.
class ScriptedServer : public QObject {
public:
    struct Step {
        QByteArray reply;
        // Sending the rest of a reply later lets a test check that the client waits for the final
        // line of a multi-line reply.
        QByteArray later; // written 300 ms after `reply`
    };
    explicit ScriptedServer(QList<Step> steps)
        : m_steps(std::move(steps))
    {
        // Listens on any free loopback port; the greeting is written as soon as a client connects.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Only the latest connection is kept; each test makes one.
            m_socket = m_server.nextPendingConnection();
            connect(m_socket, &QTcpSocket::readyRead, this, [this] { readLines(); });
            m_socket->write("220 scripted\r\n");
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArrayList received;

private:
    void readLines()
    {
        while (m_socket->canReadLine()) {
            // Each line is expected to end in CR LF, and both characters are cut before the line
            // is stored.
            const QByteArray line = m_socket->readLine().chopped(2);
            received << line;
            // Body lines after DATA are recorded but get no reply until the final "." line, which
            // then consumes the next step.
            if (m_inData && line != ".")
                continue;
            m_inData = line == "DATA";
            // Once the script runs out, further lines are still recorded but get no answer.
            if (m_steps.isEmpty())
                continue;
            const Step step = m_steps.takeFirst();
            m_socket->write(step.reply);
            if (!step.later.isEmpty()) {
                // The guarded pointer lets the delayed write skip a socket that has been deleted
                // in the meantime.
                QPointer<QTcpSocket> socket = m_socket;
                QTimer::singleShot(300, this, [socket, step] {
                    if (socket)
                        socket->write(step.later);
                });
            }
        }
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QList<Step> m_steps;
    bool m_inData = false;
};

} // namespace

TEST(SmtpSender, AnswersAMultiLineReplyOnceItsFinalLineHasCome)
{
    // An empty user name goes out as a bare line; no AUTH without the flag.
    for (const bool needAuth : { true, false }) {
        SCOPED_TRACE(needAuth ? "with login" : "without login");
        // The multi-line reply ends only with the line written 300 ms later, so an early AUTH or
        // MAIL FROM would take the wrong scripted reply and break the expected list.
        QList<ScriptedServer::Step> steps { { "250-scripted\r\n250-SIZE 1000\r\n", "250 AUTH LOGIN\r\n" } };
        if (needAuth)
            steps += { { "334 VXNlcm5hbWU6\r\n", {} }, { "334 UGFzc3dvcmQ6\r\n", {} }, { "235 ok\r\n", {} } };
        steps += { { "250 sender ok\r\n", {} }, { "250 rcpt ok\r\n", {} }, { "354 go\r\n", {} },
            { "250 queued\r\n", {} }, { "221 bye\r\n", {} } };
        ScriptedServer server(steps);
        smtp_sender sender;
        // A body of just "." goes out doubled as ".." before the terminating ".".
        prepare(sender, QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("."));
        sender.needAuth = needAuth;
        // The empty user name is sent as an empty line after AUTH LOGIN. Without the flag no AUTH
        // is sent, even though the server offers it.
        sender.user.clear();
        const Outcome outcome = sendMail(sender);
        EXPECT_TRUE(outcome.ok) << outcome.text.toStdString();
        EXPECT_TRUE(outcome.text.endsWith(QStringLiteral("QUIT\r\n221 bye\n")));
        QByteArrayList expected { "EHLO " + QHostInfo::localHostName().toUtf8() };
        if (needAuth)
            expected += { "AUTH LOGIN", "", base64("s3cret-Pw").toLatin1() };
        expected += { "MAIL FROM: <tarnwatch@example.test>", "RCPT TO: <admin@example.test>", "DATA",
            "From: tarnwatch@example.test", "To: admin@example.test", "Subject: Test", "..", ".", "QUIT" };
        // Comparing the full list checks both the order and that no extra command was sent.
        EXPECT_EQ(server.received, expected);
    }
}

TEST(SmtpSender, RefusedStartTlsSendsNothingMoreInClear)
{
    // The server offers STARTTLS and then refuses it; there are no further steps, so any later
    // command would get no reply.
    ScriptedServer server({ { "250-scripted\r\n250 STARTTLS\r\n", {} }, { "454 TLS not available\r\n", {} } });
    smtp_sender sender;
    prepare(sender, QStringLiteral("127.0.0.1"), server.port());
    const Outcome outcome = sendMail(sender);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.text.startsWith(QStringLiteral("SMTP error: Unexpected reply from SMTP server.\n")));
    EXPECT_TRUE(outcome.text.endsWith(QStringLiteral("STARTTLS\r\n454 TLS not available\n")));
    // Only EHLO and STARTTLS arrive: after the refusal neither the login, nor MAIL FROM, nor QUIT
    // is sent in clear.
    EXPECT_EQ(server.received.size(), 2);
    EXPECT_EQ(server.received.last(), QByteArray("STARTTLS"));
}

TEST(SmtpSender, PasswordNeverReachesTheTrace)
{
    // The handler is a capture-free lambda used as a plain function pointer, so it collects lines
    // in a static list.
    static QStringList traced;
    traced.clear();
    // Turns on the debug output of the category the sender traces to.
    QLoggingCategory::setFilterRules(QStringLiteral("tarnwatch.smtp.debug=true"));
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { traced << text; });
    SmtpTestServer server;
    // The server expects a different password, so the login fails after the password line has been
    // sent.
    ASSERT_TRUE(server.start({ "--auth", "watcher:other-Pw" }));
    smtp_sender sender;
    prepare(sender, QStringLiteral("127.0.0.1"), server.port());
    const Outcome outcome = sendMail(sender);
    // The old handler and the filter rules are restored before the checks.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_FALSE(outcome.ok);
    const QString trace = traced.join(QLatin1Char('\n'));
    EXPECT_TRUE(trace.contains(QStringLiteral("AUTH LOGIN"))) << trace.toStdString();
    EXPECT_TRUE(trace.contains(smtp_sender::HiddenPassword));
    EXPECT_FALSE(trace.contains(base64("s3cret-Pw")));
    EXPECT_FALSE(trace.contains(QStringLiteral("s3cret-Pw")));
}
