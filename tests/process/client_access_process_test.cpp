// Who may use the running service: the allow-list closes other peers before the greeting, RemoteControl 0 refuses
// every changing request from TCP clients but not from the local channel, and the greeting never carries the SMTP
// password.
#include "support/service_process.h"

#include "common/scramble.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLocalSocket>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// Splits the greeting into fields; field 17 carries the password placeholder.
const QString Separator = QStringLiteral("]![");

// Starts the service on a machine without drives with these extra value lines in its key.
bool startWith(ServiceProcess &service, const QString &values)
{
    // Writes a hive whose Port is an eight-digit hex dword, for example port 40000 becomes
    // 00009c40. The values text is appended unchanged, so each line must end with a newline.
    // Returns false when the file cannot be opened, otherwise what start returns.
    const quint16 port = ServiceProcess::freePort();
    QDir().mkpath(service.etcDirectory());
    QFile hive(service.etcDirectory() + QStringLiteral("registry.reg"));
    if (!hive.open(QIODevice::WriteOnly))
        return false;
    hive.write(QStringLiteral("[System\\CurrentControlSet\\Services\\Orvex Disk Monitor Service]\n"
                              "\"Port\"=dword:%1\n%2")
                   .arg(port, 8, 16, QLatin1Char('0'))
                   .arg(values)
                   .toUtf8());
    hive.close();
    return service.start(port);
}

// What a connection from `address` receives before the service closes it or the time runs out.
struct Visit {
    // Whether the TCP connection was set up within 3 seconds; when it was not, the other fields
    // stay empty.
    bool connected = false;
    // True when the socket ended up unconnected, meaning the service closed it.
    bool closed = false;
    QByteArray received;
};

// Polls in 100 ms steps for up to 1.5 seconds until a line feed arrives or the connection drops.
// After that it waits up to another 1.5 seconds for the close. A refused peer therefore shows
// connected, closed and nothing received.
Visit visit(const QString &address, quint16 port)
{
    Visit result;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(address), port);
    result.connected = socket.waitForConnected(3000);
    if (!result.connected)
        return result;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500 && socket.state() == QAbstractSocket::ConnectedState
        && !result.received.contains('\n')) {
        socket.waitForReadyRead(100);
        result.received += socket.readAll();
    }
    // Picks up bytes that arrived as the loop ended.
    result.received += socket.readAll();
    if (socket.state() == QAbstractSocket::ConnectedState)
        socket.waitForDisconnected(1500);
    result.closed = socket.state() == QAbstractSocket::UnconnectedState;
    return result;
}

// Listening on ::1 with port 0 takes any free port. It fails where the host has no IPv6 loopback,
// and the tests then skip their ::1 checks.
bool ipv6LoopbackWorks()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

// Each request is in clear text: a keyword, then ]![ and fields separated by ~;. With
// RemoteControl at 0, every one must be refused from TCP.
const QStringList ChangingRequests = {
    QStringLiteral("SET]![5000~;1~;1~;1~;1~;1~;a~;b~;c~;d~;1~;u~;p~;25~;50~;60~;~;"),
    QStringLiteral("SETTIME]![5000~;1000~;1000"),
    QStringLiteral("SETSCANSCHED]![0~;0~;0~;0~;0~;0~;0"),
    QStringLiteral("STARTSCAN]![0~;0~;0"),
    QStringLiteral("STOPSCAN]![0"),
    QStringLiteral("RESET"),
    QStringLiteral("REFRESH"),
    QStringLiteral("SMTPTEST]![25~;0~;a~;b~;c~;d~;e~;f~;g"),
};

// Sends the scrambled line with CRLF and waits up to 5 seconds per read until a whole line
// arrives. It returns the unscrambled reply, or an empty string on timeout.
QString localRequest(QLocalSocket &local, const QString &clearText)
{
    local.write(scrambleText(clearText).toLatin1() + "\r\n");
    local.flush();
    while (!local.canReadLine())
        if (!local.waitForReadyRead(5000))
            return {};
    return unscrambleText(QString::fromLatin1(local.readLine().trimmed()));
}

} // namespace

TEST(ClientAccessProcess, AllowListRefusesOtherPeersBeforeTheGreeting)
{
    ServiceProcess service;
    ASSERT_TRUE(startWith(service, QStringLiteral("\"AllowedClients\"=multi:\"192.0.2.0/24\",\"::1\"\n")))
        << service.output().constData();
    ASSERT_FALSE(waitForReadyGreeting(service.port(), 500).startsWith(QStringLiteral("VER")))
        << "an IPv4 loopback client is not on the list";

    // Three refusals from one address, yet the log further down expects a single line for them.
    for (int i = 0; i < 3; ++i) {
        const Visit refused = visit(QStringLiteral("127.0.0.1"), service.port());
        ASSERT_TRUE(refused.connected);
        EXPECT_TRUE(refused.closed);
        EXPECT_TRUE(refused.received.isEmpty()) << refused.received.constData();
    }
    const Visit mapped = visit(QStringLiteral("::ffff:127.0.0.1"), service.port());
    EXPECT_TRUE(mapped.received.isEmpty()) << "an IPv4-mapped client counts as its IPv4 address";
    if (ipv6LoopbackWorks()) {
        const Visit allowed = visit(QStringLiteral("::1"), service.port());
        EXPECT_TRUE(allowed.received.endsWith("\r\n")) << "a listed IPv6 client gets its greeting";
    }
    service.stop();
    EXPECT_EQ(service.output().count("Connection from 127.0.0.1 refused"), 1)
        << "logged once per address and minute: " << service.output().constData();
}

// An IPv4 network on the list admits IPv4 loopback, while ::1 stays outside it.
TEST(ClientAccessProcess, ListedIPv4NetworkAdmitsMappedPeers)
{
    ServiceProcess service;
    ASSERT_TRUE(startWith(service, QStringLiteral("\"AllowedClients\"=multi:\"127.0.0.0/8\"\n")))
        << service.output().constData();
    // The listener is dual-stack: an IPv4 client arrives as ::ffff:127.0.0.1 and is let in.
    EXPECT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER")));
    if (ipv6LoopbackWorks()) {
        EXPECT_TRUE(visit(QStringLiteral("::1"), service.port()).received.isEmpty()) << "::1 is not on the list";
    }
}

TEST(ClientAccessProcess, WithoutRemoteControlTcpClientsOnlyWatch)
{
    ServiceProcess service;
    ASSERT_TRUE(startWith(service, QStringLiteral("\"RemoteControl\"=dword:00000000\n")))
        << service.output().constData();
    ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER")));
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(service.port()));
    client.greeting();
    // Every request is sent twice, but the RESET refusal must appear only once in the log.
    for (int round = 0; round < 2; ++round)
        for (const QString &request : ChangingRequests)
            EXPECT_EQ(client.request(request), QStringLiteral("ERR")) << request.toStdString();
    EXPECT_TRUE(client.request(QStringLiteral("VER")).startsWith(QStringLiteral("VER")));
    // The machine has no drives, so the count is 0.
    EXPECT_EQ(client.request(QStringLiteral("DEVCOUNT")), QStringLiteral("DEVCOUNT,0"));

    // The local channel sends a greeting, which is read and dropped before any request.
    QLocalSocket local;
    local.connectToServer(service.localChannelPath());
    ASSERT_TRUE(local.waitForConnected(5000));
    while (!local.canReadLine())
        ASSERT_TRUE(local.waitForReadyRead(5000));
    local.readLine(); // greeting
    EXPECT_EQ(localRequest(local, QStringLiteral("REFRESH")), QStringLiteral("REFRESH_OK"));
    // Any reply beginning with SETTIME, success or not, shows the command ran instead of being
    // refused with ERR.
    EXPECT_TRUE(localRequest(local, QStringLiteral("SETTIME]![%1~;200~;300").arg(service.port()))
                    .startsWith(QStringLiteral("SETTIME")))
        << "the local channel's request reaches its command";
    service.stop();
    EXPECT_EQ(service.output().count("RESET from 127.0.0.1 refused: RemoteControl is off"), 1)
        << "logged once a minute per request and address: " << service.output().constData();
}

TEST(ClientAccessProcess, GreetingNeverCarriesThePassword)
{
    ServiceProcess service;
    ASSERT_TRUE(startWith(service, QString())) << service.output().constData();
    ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER")));
    // Sends a full SET with the service's own port as its first field; the password goes in the
    // field after the user name.
    const auto set = [&service](const QString &password) {
        ProtocolClient client;
        client.connectTo(service.port());
        client.greeting();
        return client.request(QStringLiteral("SET]![%1~;180000~;300000~;1~;0~;0~;f@x~;t@x~;s~;mail~;1~;user~;%2~;25~;"
                                             "55~;65~;~;")
                                  .arg(service.port())
                                  .arg(password));
    };
    ASSERT_EQ(set(QStringLiteral("Very-Secret-9")), QStringLiteral("SET_OK"));
    const QString greeting = waitForReadyGreeting(service.port());
    EXPECT_FALSE(greeting.contains(QStringLiteral("Very-Secret-9")));
    // The greeting shows eight asterisks in place of the stored password.
    EXPECT_EQ(greeting.split(Separator).value(17), QStringLiteral("********"));

    // The console sends the placeholder back unchanged: the password stays, also across a restart.
    ASSERT_EQ(set(QStringLiteral("********")), QStringLiteral("SET_OK"));
    service.stop();
    // Unscrambles every line of each .ini file in the home directory after the stop. The clear
    // password must still be there, so the echoed placeholder did not overwrite it.
    const QStringList iniFiles = QDir(service.homeDirectory()).entryList(QDir::Files);
    QString clear;
    for (const QString &name : iniFiles) {
        QFile file(QDir(service.homeDirectory()).filePath(name));
        if (name.endsWith(QLatin1String(".ini")) && file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n'))
                clear += unscrambleText(QString::fromLatin1(line.trimmed())) + QLatin1Char('\n');
    }
    EXPECT_TRUE(clear.contains(QStringLiteral("smtpPass=Very-Secret-9"))) << clear.toStdString();
}
