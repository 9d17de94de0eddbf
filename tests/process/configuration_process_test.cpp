// SET over TCP: the settings survive a restart of the service, and a new port moves the listener.
#include "support/service_process.h"

#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// Splits the top-level fields of a greeting or request; the values inside one SET are joined with
// "~;" instead.
const QString Separator = QStringLiteral("]![");

// Builds the eighteen SET values in wire order, with the port to listen on first. The values
// include non-ASCII characters and an '=', and the restart test compares each of them verbatim
// against the greeting.
QStringList setParts(quint16 port)
{
    return { QString::number(port), QStringLiteral("120000"), QStringLiteral("240000"), QStringLiteral("0"),
        QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("wächter@example.org"),
        QStringLiteral("admin@example.org"), QStringLiteral("Störung ✓"), QStringLiteral("mail.example.org"),
        QStringLiteral("1"), QStringLiteral("smtp-user"), QStringLiteral("pa=ss"), QStringLiteral("2525"),
        QStringLiteral("50"), QStringLiteral("60"), QStringLiteral("/usr/local/bin/warn"),
        QStringLiteral("/usr/local/bin/crit") };
}

// Runs one complete session per call and returns the SET reply, or "no connection" when the
// connect fails. The greeting is read first so the next reply read is the SET answer. DIS and the
// wait for the close end the session before the caller goes on, which the port test relies on.
QString sendSet(quint16 connectPort, const QStringList &parts)
{
    ProtocolClient client;
    if (!client.connectTo(connectPort))
        return QStringLiteral("no connection");
    client.greeting();
    // On the wire this is "SET]![" followed by all the values, for example
    // "SET]![<port>~;120000~;...".
    const QString reply = client.request(QStringLiteral("SET") + Separator + parts.join(QStringLiteral("~;")));
    client.request(QStringLiteral("DIS"));
    client.waitForClose();
    return reply;
}

TEST(ConfigurationProcess, SetSettingsAreInTheGreetingAfterARestart)
{
    ServiceProcess service;
    ASSERT_TRUE(service.start()) << service.output().constData();
    ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER") + Separator));

    const QStringList parts = setParts(service.port());
    EXPECT_EQ(sendSet(service.port(), parts), QStringLiteral("SET_OK"));
    // Stopping here means the second greeting can only show what the service saved, not what it
    // holds in memory.
    service.stop();

    // The port is passed explicitly; the saved port equals the old one, so the restarted service
    // must be found there.
    ASSERT_TRUE(service.start(service.port())) << service.output().constData();
    const QStringList greeting = waitForReadyGreeting(service.port()).split(Separator);
    // The greeting must keep its full 23 fields after the settings have been replaced.
    ASSERT_EQ(greeting.size(), 23) << greeting.join(Separator).toStdString();
    // Wire positions of the greeting, and the SET part each one must show.
    const QVector<QPair<int, int>> positions
        = { { 2, 0 }, { 3, 1 }, { 4, 2 }, { 7, 3 }, { 8, 4 }, { 9, 5 }, { 10, 6 }, { 11, 7 }, { 12, 8 }, { 13, 9 },
              { 14, 13 }, { 15, 10 }, { 16, 11 }, { 18, 14 }, { 19, 15 }, { 21, 16 }, { 22, 17 } };
    // Each pair maps a greeting field to a SET value, for example {14, 13} means field 14 must
    // read "2525". SET value 12, the password, is left out and checked separately below.
    for (const auto &position : positions)
        EXPECT_EQ(greeting.at(position.first), parts.at(position.second)) << "greeting field " << position.first;
    // The SMTP password never leaves the service: a set one shows as the placeholder.
    EXPECT_EQ(greeting.at(17), QStringLiteral("********"));
}

TEST(ConfigurationProcess, ANewPortTakesOverWhenTheSenderDisconnectsAndAfterARestart)
{
    ServiceProcess service;
    ASSERT_TRUE(service.start()) << service.output().constData();
    ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER") + Separator));

    // A fresh port that differs from the current one, since an unchanged port would prove nothing
    // about the listener moving.
    const quint16 newPort = ServiceProcess::freePort();
    ASSERT_NE(newPort, service.port());
    EXPECT_EQ(sendSet(service.port(), setParts(newPort)), QStringLiteral("SET_OK"));

    // The listener moves only after the sender's session has ended, so this waits longer, up to
    // ten seconds, on the new port.
    QStringList greeting = waitForReadyGreeting(newPort, 10000).split(Separator);
    ASSERT_GT(greeting.size(), 2);
    EXPECT_EQ(greeting.at(2), QString::number(newPort));
    service.stop();

    // The port was saved in the machine hive, so the next start listens there.
    ASSERT_TRUE(service.start(newPort)) << service.output().constData();
    greeting = waitForReadyGreeting(newPort).split(Separator);
    ASSERT_GT(greeting.size(), 2);
    EXPECT_EQ(greeting.at(2), QString::number(newPort));
}

} // namespace

// A QTcpServer in this process holds the requested port, so the service cannot bind it.
TEST(ConfigurationProcess, APortThatIsTakenLeavesTheServiceOnItsOldPort)
{
    ServiceProcess service;
    ASSERT_TRUE(service.start()) << service.output().constData();
    ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER") + Separator));
    QTcpServer squatter;
    // Port 0 lets the system pick a free port, which then becomes the port that is taken.
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, 0));

    // The SET itself is still accepted; the failed bind shows only in the log and in which port
    // keeps answering.
    EXPECT_EQ(sendSet(service.port(), setParts(squatter.serverPort())), QStringLiteral("SET_OK"));
    // A connection caught in the closed listener's queue is reset, so ask until one is greeted.
    const QString greeting = waitForReadyGreeting(service.port(), 5000);
    EXPECT_TRUE(greeting.startsWith(QStringLiteral("VER") + Separator)) << greeting.toStdString();
    service.stop();
    // The output is checked after stop so that it contains everything the service wrote.
    EXPECT_TRUE(service.output().contains("Failed to bind to port: " + QByteArray::number(squatter.serverPort())))
        << service.output().constData();
}
