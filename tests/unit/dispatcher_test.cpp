/*
 * Drives the protocol dispatcher of an in-process daemon through DaemonFixture and over a real TCP
 * socket. A table of request and clear-reply pairs covers every command on a service without
 * drives, and the same table checks that a paused service answers PAUSED to all of them. Other
 * tests cover the VER record and greeting, how SETTIME and SET store poll intervals and hold them
 * to at least ten seconds, resumed timers, AUTH while paused, and the once-a-minute log of refused
 * connections. Each test builds its own fixture, which resets the service settings to their
 * defaults.
 */
#include "daemon_fixture.h"

#include "common/scramble.h"

#include <QTcpSocket>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Holds request fields joined by "]![", the way ask() splits them, and the expected reply after
// unscrambling. An empty reply means the dispatcher sent nothing, as for BLABLA.
struct DispatchCase {
    const char *request;
    const char *reply;
};

// Every command of the table as a service without drives answers it.
const DispatchCase NoDriveCases[] = {
    { "~ERR", "ERR" },
    { "BLABLA", "" },
    { "DEVCOUNT", "DEVCOUNT,0" },
    { "ALLDEVINFO", "ALLDEVINFO_OK]![0" },
    { "ALLVOLINFO", "ALLVOLINFO_OK]![0" },
    { "ALLSMARTINFO", "ALLSMARTINFO_OK]![0" },
    { "DEVINFO", "DEVINFO_ERR,[0]" },
    { "DEVINFO]![5", "DEVINFO_ERR,[5]" },
    { "DEVINFO]![-1", "DEVINFO_ERR,[-1]" },
    { "DEVINFO]![abc", "DEVINFO_ERR,[0]" },
    { "VOLINFO", "VOLINFO_ERR,[0]" },
    { "VOLINFO]![7", "VOLINFO_ERR,[0]" },
    { "VOLINFO]![3]![1", "VOLINFO_ERR,[3]" },
    { "SMARTINFO", "SMARTINFO_ERR,[0]" },
    { "SMARTINFO]![2", "SMARTINFO_ERR,[2]" },
    { "SMARTVALUE]![-4", "SMARTVALUE_ERR,[-4]" },
    { "USERCOUNT", "USERCOUNT,3" },
    { "USERINFO", "USERINFO,0,root,Admin" },
    { "USERINFO]![1", "USERINFO,1,ada,User" },
    { "USERINFO]![2", "USERINFO,2,svc,Guest" },
    { "USERINFO]![3", "USERINFO,3," },
    { "CHECKPASS]![ada]![secret", "CHECKPASS,111" },
    { "CHECKPASS", "CHECKPASS,111" },
    { "SET", "UNKNOWN COMMAND - Command list:" },
    { "SET]![1~;2", "SET_OK" },
    { "SETSCANSCHED", "UNKNOWN COMMAND - Command list:" },
    { "SETSCANSCHED]![0~;2~;0~;240501~;020000", "SCANSCHED" },
    { "GETSCANSCHED", "SCANSCHED" },
    { "STARTSCAN]![0]![65536]![0", "UNKNOWN COMMAND - Command list:" },
    { "STARTSCAN]![0]![65536]![0]![100", "STARTEDSCAN]![0" },
    { "STARTSCAN]![x]![65536]![0]![100", "STARTEDSCAN]![x" },
    { "STOPSCAN", "UNKNOWN COMMAND - Command list:" },
    { "STOPSCAN]![9", "STOPEDSCAN]![9" },
    { "GSTATSCAN", "STATSCAN]![" },
    { "GSTATD]![240101000000]![240102000000", "STATD]![" },
    { "GSTATR]![240101000000]![240102000000", "STATR]![" },
    { "GSTATD]![240101000000", "UNKNOWN COMMAND - Command list:" },
    { "SETTIME]![0]![5000", "SETTIME_ERR,180000,300000" },
    { "SETTIME]![5000", "SETTIME_ERR,180000,300000" },
    { "SETTIME]![5000]![-1", "SETTIME_ERR,180000,300000" },
    { "RESET", "RESET_OK" },
    { "REFRESH", "REFRESH_OK" },
    { "DIS", "DISCONNECTED" },
    { "ver", "UNKNOWN COMMAND - Command list:" },
    { "NOSUCH]![1", "UNKNOWN COMMAND - Command list:" },
    { "", "UNKNOWN COMMAND - Command list:" },
};

} // namespace

// DEVINFO and SMARTINFO echo any numeric index, even one past the drive count, and a missing or
// non-numeric index reads as 0. Commands lacking required fields, such as STARTSCAN with four
// fields or STOPSCAN with none, get the unknown-command answer. USERINFO maps the fixed accounts'
// levels 2, 1 and 0 to Admin, User and Guest, with an empty name past the last account.
TEST(Dispatcher, AnswersEveryCommandWithoutDrives)
{
    DaemonFixture fixture;
    // The table assumes detection is over, and with no drives it ends during construction.
    ASSERT_FALSE(fixture.daemon->isDetecting()) << "with no drives detection completes at once";
    for (const DispatchCase &c : NoDriveCases)
        EXPECT_EQ(fixture.ask(QString::fromUtf8(c.request)), QString::fromUtf8(c.reply)) << c.request;
}

// Pausing stops the periodic timers and turns every table command into PAUSED, even those that
// otherwise get no reply. Resuming restores the normal answers.
TEST(Dispatcher, PausedAnswersPausedToEveryCommand)
{
    DaemonFixture fixture;
    fixture.daemon->pauseService();
    for (const DispatchCase &c : NoDriveCases)
        EXPECT_EQ(fixture.ask(QString::fromUtf8(c.request)), QStringLiteral("PAUSED")) << c.request;
    EXPECT_FALSE(fixture.daemon->periodicTimersActive());
    fixture.daemon->resumeService();
    EXPECT_EQ(fixture.ask(QStringLiteral("DEVCOUNT")), QStringLiteral("DEVCOUNT,0"));
}

// After a pause and resume the timers run again with the SMART interval in force, here the 180000
// ms default.
TEST(Dispatcher, ResumeRestartsTimersWithTheIntervalsInForce)
{
    DaemonFixture fixture;
    ASSERT_TRUE(fixture.daemon->periodicTimersActive());
    fixture.daemon->pauseService();
    fixture.daemon->resumeService();
    EXPECT_TRUE(fixture.daemon->periodicTimersActive());
    EXPECT_EQ(fixture.daemon->smartTimerInterval(), 180000);
}

// VER gives six fields. Fields 3 and 4 are the SMART and free-space intervals, matching the
// defaults SETTIME_ERR reports.
TEST(Dispatcher, VerReportsTheShortRecord)
{
    DaemonFixture fixture;
    const QStringList fields = fixture.ask(QStringLiteral("VER")).split(QStringLiteral("]!["));
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields.at(1), QStringLiteral("Disk Monitor Service v 5.0.5"));
    EXPECT_EQ(fields.at(3), QStringLiteral("180000"));
    EXPECT_EQ(fields.at(4), QStringLiteral("300000"));
}

// SETTIME replaces both stored intervals, but the running SMART timer keeps its 180000 ms
// interval.
TEST(Dispatcher, SetTimeStoresIntervalsWithoutRestartingTimers)
{
    DaemonFixture fixture;
    EXPECT_EQ(fixture.ask(QStringLiteral("SETTIME]![60000]![120000")), QStringLiteral("SETTIME_OK,60000,120000"));
    EXPECT_EQ(serviceSettings().SMARTPollInterval, 60000);
    EXPECT_EQ(serviceSettings().FreeSpacePollInterval, 120000);
    EXPECT_EQ(fixture.daemon->smartTimerInterval(), 180000);
}

TEST(Dispatcher, GreetingFollowsTheServerState)
{
    DaemonFixture fixture;
    // greeting() returns a scrambled line ending in CRLF, and chopped(2) drops the CRLF before
    // unscrambling, as ask() does.
    const QString full = unscrambleText(QString::fromLatin1(fixture.daemon->greeting(QStringLiteral("7")).chopped(2)));
    const QStringList fields = full.split(QStringLiteral("]!["));
    ASSERT_EQ(fields.size(), 23);
    EXPECT_EQ(fields.at(0), QStringLiteral("VER"));
    EXPECT_EQ(fields.at(6), QStringLiteral("0")); // overall status without drives
    // The argument passed to greeting() appears as the prefix of field 20.
    EXPECT_TRUE(fields.at(20).startsWith(QStringLiteral("7."))) << fields.at(20).toStdString();
    fixture.daemon->pauseService();
    EXPECT_EQ(unscrambleText(QString::fromLatin1(fixture.daemon->greeting(QStringLiteral("7")).chopped(2))),
        QStringLiteral("PAUSED"));
}

// Over TCP the server greets first, then answers each scrambled, newline-ended line. While paused,
// VER gets PAUSED but AUTH is still answered, with or without user and password. The number
// 2130706433 is 127·16777216 + 1, the loopback address written as one number.
TEST(Dispatcher, AuthIsAnsweredWhilePausedOverTcp)
{
    DaemonFixture fixture;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, fixture.daemon->serverPort());
    // Waits up to 5 s for a whole line, then strips the line end and unscrambles it. A timeout
    // only fails the expectation, and the read still goes ahead.
    auto readLine = [&socket]() {
        EXPECT_TRUE(QTest::qWaitFor([&socket] { return socket.canReadLine(); }, 5000));
        return unscrambleText(QString::fromLatin1(socket.readLine().trimmed()));
    };
    EXPECT_TRUE(readLine().startsWith(QStringLiteral("VER]![")));
    fixture.daemon->pauseService();
    socket.write(scrambleText(QStringLiteral("VER")).toLatin1() + '\n');
    EXPECT_EQ(readLine(), QStringLiteral("PAUSED"));
    socket.write(scrambleText(QStringLiteral("AUTH]![ada]![pw")).toLatin1() + '\n');
    const QString auth = readLine();
    EXPECT_TRUE(auth.startsWith(QStringLiteral("AUTH,111,2130706433."))) << auth.toStdString();
    socket.write(scrambleText(QStringLiteral("AUTH")).toLatin1() + '\n');
    EXPECT_TRUE(readLine().startsWith(QStringLiteral("AUTH,111,")));
}

namespace {

// Holds the intervals as sent in the request and the values expected in the settings afterwards.
struct IntervalCase {
    const char *smart;
    const char *freeSpace;
    qint64 smartInForce;
    qint64 freeSpaceInForce;
};

// Intervals below 10 s leave the stored value (180000 and 300000 by default); 10 s and more are taken.
const IntervalCase ProtocolIntervalCases[] = {
    { "1", "1", 180000, 300000 },
    { "9999", "10000", 180000, 10000 },
    { "10000", "9999", 10000, 300000 },
    { "60000", "3600000", 60000, 3600000 },
};

} // namespace

// Each case runs twice, each time on a fresh fixture so no stored interval leaks between runs. One
// run uses SETTIME and the other a SET record whose second and third "~;" fields carry the two
// intervals. SETTIME echoes the values in force, while SET answers SET_OK either way. For "9999"
// and "10000" the SMART interval stays 180000 and the free-space one becomes 10000.
TEST(Dispatcher, HoldsProtocolPollIntervalsToTenSeconds)
{
    for (const IntervalCase &c : ProtocolIntervalCases) {
        for (const bool viaSet : { false, true }) {
            DaemonFixture fixture;
            const QString smart = QString::fromLatin1(c.smart);
            const QString freeSpace = QString::fromLatin1(c.freeSpace);
            const QString request = viaSet
                ? QStringLiteral("SET]![0~;%1~;%2~;0~;0~;0~;f~;t~;s~;mail~;0~;u~;p~;25~;50~;60~;~;")
                      .arg(smart, freeSpace)
                : QStringLiteral("SETTIME]![%1]![%2").arg(smart, freeSpace);
            const QString expected = viaSet
                ? QStringLiteral("SET_OK")
                : QStringLiteral("SETTIME_OK,%1,%2").arg(c.smartInForce).arg(c.freeSpaceInForce);
            EXPECT_EQ(fixture.ask(request), expected) << request.toStdString();
            EXPECT_EQ(serviceSettings().SMARTPollInterval, c.smartInForce) << request.toStdString();
            EXPECT_EQ(serviceSettings().FreeSpacePollInterval, c.freeSpaceInForce) << request.toStdString();
        }
    }
}

// With the limit at one client, the first client is greeted and each of three more is closed
// without a greeting. Only the first refusal reaches the event log, since all three come within
// the same minute, and the admitted client stays the only one counted.
TEST(Dispatcher, RefusedConnectionsAreLoggedOnceAMinute)
{
    DaemonFixture fixture;
    fixture.daemon->setMaxConnections(1);
    QTcpSocket admitted;
    admitted.connectToHost(QHostAddress::LocalHost, fixture.daemon->serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return admitted.canReadLine(); }, 5000)) << "the first client is greeted";
    for (int i = 0; i < 3; ++i) {
        QTcpSocket refused;
        refused.connectToHost(QHostAddress::LocalHost, fixture.daemon->serverPort());
        EXPECT_TRUE(QTest::qWaitFor([&] { return refused.state() == QAbstractSocket::UnconnectedState; }, 5000));
        EXPECT_EQ(refused.bytesAvailable(), 0) << "no greeting";
    }
    // The first refusal at once; the next two wait for the minute to pass.
    EXPECT_EQ(fixture.alerts.entries,
        QStringList { QStringLiteral("1 connection(s) refused: 1 clients are connected, the most allowed.") });
    EXPECT_EQ(fixture.daemon->clientCount(), 1);
}
