// The real service sending mail to a real SMTP server on loopback: SMTPTEST over TCP and the local channel, and the
// alert mails of the health check on the simulated failing drive.
#include "support/machine_file.h"
#include "support/service_process.h"
#include "support/smtp_test_server.h"

#include "common/scramble.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString Password = QStringLiteral("s3cret-Pw");

QString base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// SMTPTEST's nine values: port, login, from, to, server, subject, user, password, body.
QString smtpTest(quint16 port, const QString &server, const QString &body, const QString &password = Password)
{
    return QStringLiteral(
        "SMTPTEST]![%1~;1~;tarnwatch@example.test~;admin@example.test~;%2~;Test mail~;watcher~;%3~;%4")
        .arg(port)
        .arg(server, password, body);
}

bool waitForMails(const SmtpTestServer &server, int count, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (server.mails().size() < count && clock.elapsed() < timeoutMs)
        QThread::msleep(50);
    return server.mails().size() >= count;
}

class LocalClient {
public:
    bool connectTo(const QString &path)
    {
        m_socket.connectToServer(path);
        return m_socket.waitForConnected(5000) && !reply().isEmpty();
    }
    void send(const QString &request) { m_socket.write(scrambleText(request).toLatin1() + '\n'); }
    QString reply(int timeoutMs = 5000)
    {
        while (!m_socket.canReadLine())
            if (!m_socket.waitForReadyRead(timeoutMs))
                return QString();
        return unscrambleText(QString::fromLatin1(m_socket.readLine().trimmed()));
    }
    QLocalSocket &socket() { return m_socket; }

private:
    QLocalSocket m_socket;
};

class SmtpProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(certificates.make()) << certificates.error().toStdString();
        ASSERT_TRUE(mailServer.start({ "--auth", "watcher:" + Password, "--cert", certificates.certificate("server"),
            "--key", certificates.key("server"), "--require-tls" }))
            << mailServer.errors().toStdString();
        service.setEnvironment(QStringLiteral("SSL_CERT_FILE"), certificates.caFile());
        service.setEnvironment(QStringLiteral("SSL_CERT_DIR"), QString());
        service.setEnvironment(QStringLiteral("TARNWATCH_SMTP_DIALOGUE_LIMIT_MS"), QStringLiteral("1500"));
        service.setEnvironment(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarnwatch.smtp.debug=true"));
    }
    void startService()
    {
        ASSERT_TRUE(service.start()) << service.output().toStdString();
        ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER]![")));
    }
    // Nothing the service printed, its trace included, holds the password.
    void expectNoPasswordInOutput()
    {
        EXPECT_EQ(service.stop(), 0) << "a clean stop with a mail sender that has worked";
        const QString output = QString::fromLocal8Bit(service.output());
        EXPECT_TRUE(output.contains(QStringLiteral("SMTP Ok"))) << output.toStdString();
        EXPECT_FALSE(output.contains(Password));
        EXPECT_FALSE(output.contains(base64(Password)));
    }

    TestCertificates certificates;
    SmtpTestServer mailServer;
    ServiceProcess service;
};

} // namespace

TEST_F(SmtpProcess, SmtpTestOverTcpReturnsTheTranscriptOfAStartTlsDialogue)
{
    startService();
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(service.port()));
    client.greeting();
    const QString reply
        = client.request(smtpTest(mailServer.port(), QStringLiteral("localhost"), "line one\n.\nline three"), 20000);
    ASSERT_TRUE(reply.startsWith(QStringLiteral("SMTPTEST_OK]![220 "))) << reply.toStdString();
    EXPECT_TRUE(reply.endsWith(QStringLiteral("QUIT\r\n221 Bye\n"))) << reply.toStdString();
    EXPECT_TRUE(reply.contains(QStringLiteral("STARTTLS\r\n220 ")));
    // The client that supplied the password gets the dialogue as it was sent.
    EXPECT_TRUE(reply.contains(base64(Password) + QStringLiteral("\r\n235 ")));

    ASSERT_EQ(mailServer.mails().size(), 1);
    const QJsonObject mail = mailServer.mails().at(0);
    EXPECT_TRUE(mail.value("tls").toBool());
    EXPECT_EQ(mail.value("login").toString(), QStringLiteral("watcher"));
    EXPECT_EQ(mail.value("content").toString(),
        QStringLiteral("From: tarnwatch@example.test\r\nTo: admin@example.test\r\nSubject: Test mail\r\n"
                       "line one\r\n.\r\nline three\r\n"));
    EXPECT_TRUE(mailServer.rawLog().contains(R"(line one\r\n..\r\nline three\r\n.\r\n)"));
    // The connection goes on serving requests.
    EXPECT_EQ(client.request(QStringLiteral("DEVCOUNT")), QStringLiteral("DEVCOUNT,0"));
    expectNoPasswordInOutput();
}

TEST_F(SmtpProcess, SmtpTestToAServerWhoseCertificateDoesNotVerifySaysSoAndKeepsThePassword)
{
    startService();
    SmtpTestServer stranger;
    ASSERT_TRUE(stranger.start({ "--auth", "watcher:" + Password, "--cert", certificates.certificate("stranger"),
        "--key", certificates.key("stranger"), "--require-tls" }));
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(service.port()));
    client.greeting();
    const QString reply = client.request(smtpTest(stranger.port(), QStringLiteral("localhost"), "x"), 20000);
    EXPECT_TRUE(reply.startsWith(
        QStringLiteral("SMTPTEST_OK]![SMTP error: The certificate of the SMTP server could not be verified (")))
        << reply.toStdString();
    const QByteArray raw = stranger.rawLog();
    EXPECT_TRUE(raw.contains("STARTTLS")) << raw.toStdString();
    EXPECT_FALSE(raw.contains("AUTH"));
    EXPECT_FALSE(raw.contains(base64(Password).toLatin1()));
    EXPECT_TRUE(stranger.mails().isEmpty());
}

TEST_F(SmtpProcess, SmtpTestThatCannotStartIsAnUnknownCommand)
{
    startService();
    SmtpTestServer stalling;
    ASSERT_TRUE(stalling.start({}, QStringLiteral("stall")));
    ProtocolClient client;
    ProtocolClient other;
    ASSERT_TRUE(client.connectTo(service.port()));
    ASSERT_TRUE(other.connectTo(service.port()));
    client.greeting();
    other.greeting();
    const QString unknown = QStringLiteral("UNKNOWN COMMAND - Command list:");
    EXPECT_EQ(client.request(QStringLiteral("SMTPTEST")), unknown);
    EXPECT_EQ(client.request(QStringLiteral("SMTPTEST]![25~;1~;a~;b~;c~;d~;e~;f")), unknown);
    // While one test runs, another cannot start.
    client.sendRaw(scrambleText(smtpTest(stalling.port(), QStringLiteral("127.0.0.1"), "x")).toLatin1() + '\n');
    EXPECT_TRUE(client.readRawLine(300).isEmpty()) << "the result comes when the dialogue ends";
    EXPECT_EQ(other.request(smtpTest(mailServer.port(), QStringLiteral("localhost"), "y")), unknown);
    EXPECT_EQ(unscrambleText(QString::fromLatin1(client.readRawLine(10000))),
        QStringLiteral("SMTPTEST_OK]![SMTP error: Time Out 1.5s. The SMTP server did not finish the dialogue.\n"));
}

TEST_F(SmtpProcess, SmtpTestResultGoesToTheLocalClientThatAsked)
{
    startService();
    LocalClient local;
    ASSERT_TRUE(local.connectTo(service.localChannelPath()));
    local.send(smtpTest(mailServer.port(), QStringLiteral("localhost"), "over the local channel"));
    const QString reply = local.reply(20000);
    EXPECT_TRUE(reply.startsWith(QStringLiteral("SMTPTEST_OK]![220 "))) << reply.toStdString();
    EXPECT_TRUE(reply.endsWith(QStringLiteral("221 Bye\n")));
    EXPECT_TRUE(waitForMails(mailServer, 1));
    expectNoPasswordInOutput();
}

TEST_F(SmtpProcess, SmtpTestResultIsDroppedWhenItsClientLeavesAndKeptWhenOthersLeave)
{
    startService();
    SmtpTestServer stalling;
    ASSERT_TRUE(stalling.start({}, QStringLiteral("stall")));
    const QString timeOut
        = QStringLiteral("SMTPTEST_OK]![SMTP error: Time Out 1.5s. The SMTP server did not finish the dialogue.\n");
    const QString stalled = smtpTest(stalling.port(), QStringLiteral("127.0.0.1"), "x");
    {
        // The asking client leaves; its result is dropped, and the sender is free for the next test.
        ProtocolClient leaving;
        ASSERT_TRUE(leaving.connectTo(service.port()));
        leaving.greeting();
        leaving.sendRaw(scrambleText(stalled).toLatin1() + '\n');
    }
    ProtocolClient asking;
    ASSERT_TRUE(asking.connectTo(service.port()));
    asking.greeting();
    QString reply;
    QElapsedTimer clock;
    clock.start();
    do {
        reply = asking.request(stalled, 10000);
        if (reply.startsWith(QStringLiteral("UNKNOWN COMMAND")))
            QThread::msleep(100); // the first test is still running
    } while (reply.startsWith(QStringLiteral("UNKNOWN COMMAND")) && clock.elapsed() < 20000);
    EXPECT_EQ(reply, timeOut);

    // Clients coming and going over TCP and the local channel leave the result with the one that asked.
    asking.sendRaw(scrambleText(stalled).toLatin1() + '\n');
    for (int i = 0; i < 3; ++i) {
        ProtocolClient passing;
        ASSERT_TRUE(passing.connectTo(service.port()));
        passing.greeting();
        EXPECT_EQ(passing.request(QStringLiteral("DIS")), QStringLiteral("DISCONNECTED"));
        EXPECT_TRUE(passing.waitForClose());
        LocalClient passingLocally;
        ASSERT_TRUE(passingLocally.connectTo(service.localChannelPath()));
        passingLocally.socket().disconnectFromServer();
    }
    EXPECT_EQ(unscrambleText(QString::fromLatin1(asking.readRawLine(10000))), timeOut);
}

namespace {

// The failing drive with a model name that holds a line of a single full stop, and reallocated sectors at the
// warning level: with the critical temperature above its 68 °C it is in WARNING. The original, in ALARM, may be
// added as a second drive.
QJsonArray failingDrives(bool withAlarmDrive)
{
    QFile file(ServiceProcess::shippedMachine(QStringLiteral("failing-drive.json")));
    file.open(QIODevice::ReadOnly);
    const QJsonObject original = QJsonDocument::fromJson(file.readAll()).object()["drives"].toArray().at(0).toObject();
    QJsonObject warning = original;
    QJsonObject identify = warning["identify"].toObject();
    identify["model"] = QStringLiteral("Brightmoor\n.\nBM-1000LT");
    warning["identify"] = identify;
    QJsonObject smart = warning["smart"].toObject();
    QJsonArray attributes = smart["attributes"].toArray();
    for (int i = 0; i < attributes.size(); ++i) {
        QJsonObject attribute = attributes.at(i).toObject();
        if (attribute["id"].toInt() == 5)
            attribute["value"] = 8;
        attributes[i] = attribute;
    }
    smart["attributes"] = attributes;
    warning["smart"] = smart;
    QJsonArray drives { warning };
    if (withAlarmDrive) {
        QJsonObject alarm = original;
        alarm["probe"] = 1;
        alarm["name"] = QStringLiteral("sdb");
        drives.append(alarm);
    }
    return drives;
}

} // namespace

TEST_F(SmtpProcess, EveryHealthCheckInWarningSendsOneAlertMailThroughStartTls)
{
    MachineFile machine(failingDrives(false));
    ServiceProcess failing(machine.path());
    failing.setEnvironment(QStringLiteral("SSL_CERT_FILE"), certificates.caFile());
    failing.setEnvironment(QStringLiteral("SSL_CERT_DIR"), QString());
    ASSERT_TRUE(failing.start()) << failing.output().toStdString();
    ASSERT_TRUE(waitForReadyGreeting(failing.port()).startsWith(QStringLiteral("VER]![")));
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(failing.port()));
    client.greeting();
    // Port, intervals, pop-up, e-mail, event log, from, to, subject, server, login, user, password, SMTP port, the
    // warning and critical temperatures, the two tasks. The SET runs a health check: the first mail.
    const QString set = QStringLiteral("SET]![%1~;180000~;300000~;0~;1~;0~;tarnwatch@example.test~;admin@example.test~;"
                                       "Disk alert~;localhost~;1~;watcher~;%2~;%3~;55~;70~;~;")
                            .arg(failing.port())
                            .arg(Password)
                            .arg(mailServer.port());
    EXPECT_EQ(client.request(set), QStringLiteral("SET_OK"));
    ASSERT_TRUE(waitForMails(mailServer, 1)) << mailServer.errors().toStdString();
    EXPECT_EQ(client.request(QStringLiteral("REFRESH")), QStringLiteral("REFRESH_OK"));
    ASSERT_TRUE(waitForMails(mailServer, 2));

    // A second drive in ALARM: after detection the heading is ALARM, and both drives are in the text.
    machine.write(failingDrives(true));
    EXPECT_EQ(client.request(QStringLiteral("RESET")), QStringLiteral("RESET_OK"));
    ASSERT_TRUE(waitForMails(mailServer, 3));
    QThread::msleep(300);
    const QList<QJsonObject> mails = mailServer.mails();
    ASSERT_EQ(mails.size(), 3) << "one mail per health check";

    const QString heading = QStringLiteral("^(WARNING|ALARM) from \\(%1\\) \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                                .arg(QRegularExpression::escape(QHostInfo::localHostName()));
    for (int i = 0; i < mails.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(mails.at(i).value("tls").toBool());
        EXPECT_EQ(mails.at(i).value("login").toString(), QStringLiteral("watcher"));
        const QStringList lines = mails.at(i).value("content").toString().split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 8);
        EXPECT_EQ(lines.mid(0, 3),
            QStringList({ "From: tarnwatch@example.test", "To: admin@example.test", "Subject: Disk alert" }));
        const QRegularExpressionMatch match = QRegularExpression(heading).match(lines.at(3));
        ASSERT_TRUE(match.hasMatch()) << lines.at(3).toStdString();
        EXPECT_EQ(match.captured(1), i < 2 ? QStringLiteral("WARNING") : QStringLiteral("ALARM"));
        EXPECT_EQ(lines.mid(4, 3), QStringList({ "ID: 0 Brightmoor", ".", "BM-1000LT" }));
        EXPECT_TRUE(lines.contains(QStringLiteral("   Parameter ID 5=8")));
        EXPECT_EQ(lines.contains(QStringLiteral("ID: 1 Brightmoor BM-1000LT")), i == 2);
        EXPECT_EQ(lines.last(), QString()) << "the text ends with a line end";
    }
    const QByteArray raw = mailServer.rawLog();
    EXPECT_EQ(raw.count(R"(\r\nID: 0 Brightmoor\r\n..\r\nBM-1000LT\r\n)"), 3);
}
