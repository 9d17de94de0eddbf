// The real service binary on a free port, spoken to over TCP.
#include "support/service_process.h"

#include "common/scramble.h"

#include <QFile>
#include <QLocalSocket>
#include <gtest/gtest.h>

// Each test starts its own service on a free port and waits for the first greeting before it runs.
class ProtocolProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start()) << service.output().toStdString();
        ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER]![")));
    }

    ServiceProcess service;
};

TEST_F(ProtocolProcess, GreetsWithTheFullVersionRecord)
{
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(service.port()));
    // Field 6 is "0" on the default machine, which reports no devices. Field 20 begins with a
    // fixed number here for a TCP client, while the local channel shows "Local." in its place.
    const QStringList fields = client.greeting().split(QStringLiteral("]!["));
    ASSERT_EQ(fields.size(), 23);
    EXPECT_EQ(fields.at(1), QStringLiteral("Disk Monitor Service v 5.0.5"));
    EXPECT_EQ(fields.at(2).toInt(), service.port());
    EXPECT_EQ(fields.at(6), QStringLiteral("0"));
    EXPECT_TRUE(fields.at(20).startsWith(QStringLiteral("2130706433."))) << fields.at(20).toStdString();
}

TEST_F(ProtocolProcess, AnswersMalformedAndUnknownRequests)
{
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(service.port()));
    client.greeting();
    // sendRaw skips scrambling, so this unscrambled "VER" and the empty line that follows are both
    // answered with ERR. The test unscrambles the raw reply lines itself.
    client.sendRaw("VER\n");
    EXPECT_EQ(unscrambleText(QString::fromLatin1(client.readRawLine())), QStringLiteral("ERR"));
    client.sendRaw("\n");
    EXPECT_EQ(unscrambleText(QString::fromLatin1(client.readRawLine())), QStringLiteral("ERR"));
    EXPECT_EQ(client.request(QStringLiteral("FROBNICATE")), QStringLiteral("UNKNOWN COMMAND - Command list:"));
    // A keep-alive writes nothing: the next reply on the wire belongs to the next request.
    client.sendRaw(scrambleText(QStringLiteral("BLABLA")).toLatin1() + '\n');
    // DEVCOUNT must get its own reply, showing that the keep-alive before it left nothing unread.
    EXPECT_EQ(client.request(QStringLiteral("DEVCOUNT")), QStringLiteral("DEVCOUNT,0"));
    EXPECT_EQ(client.request(QStringLiteral("DIS")), QStringLiteral("DISCONNECTED"));
    EXPECT_TRUE(client.waitForClose());
}

TEST_F(ProtocolProcess, AnswersLinesThatArriveTogetherInOrder)
{
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(service.port()));
    client.greeting();
    // Six requests go out in one write, and four replies are expected. BLABLA gets no answer, and
    // the DEVCOUNT after DIS is never answered because the connection closes first.
    QByteArray batch;
    for (const char *request : { "DEVCOUNT", "BLABLA", "GSTATSCAN", "ALLDEVINFO", "DIS", "DEVCOUNT" })
        batch += scrambleText(QString::fromLatin1(request)).toLatin1() + '\n';
    client.sendRaw(batch);
    QStringList replies;
    // The first read uses the default timeout. Later reads wait two seconds, and an empty line
    // ends the loop.
    for (QByteArray line = client.readRawLine(); !line.isEmpty(); line = client.readRawLine(2000))
        replies << unscrambleText(QString::fromLatin1(line));
    EXPECT_EQ(replies,
        QStringList({ QStringLiteral("DEVCOUNT,0"), QStringLiteral("STATSCAN]!["), QStringLiteral("ALLDEVINFO_OK]![0"),
            QStringLiteral("DISCONNECTED") }));
    EXPECT_TRUE(client.waitForClose());
}

TEST_F(ProtocolProcess, OverlongLineClosesOnlyItsConnection)
{
    // Two megabytes without a line feed, and a complete line of one and a half megabytes.
    for (const bool withLineFeed : { false, true }) {
        ProtocolClient flooder;
        ProtocolClient neighbour;
        ASSERT_TRUE(flooder.connectTo(service.port()));
        ASSERT_TRUE(neighbour.connectTo(service.port()));
        flooder.greeting();
        neighbour.greeting();
        QByteArray flood(withLineFeed ? 3 * 512 * 1024 : 2 * 1024 * 1024, 'a');
        if (withLineFeed)
            flood += '\n';
        // The flood is written in 64 KiB pieces. Writing stops early once the service has closed
        // the flooder.
        for (int offset = 0; offset < flood.size() && flooder.socket().state() == QAbstractSocket::ConnectedState;
             offset += 64 * 1024) {
            flooder.socket().write(flood.mid(offset, 64 * 1024));
            flooder.socket().waitForBytesWritten(2000);
        }
        EXPECT_TRUE(flooder.waitForClose(10000)) << "line feed: " << withLineFeed;
        // The neighbour on the same service still gets its answer after the flooder was dropped.
        EXPECT_EQ(neighbour.request(QStringLiteral("DEVCOUNT")), QStringLiteral("DEVCOUNT,0"));
    }
}

TEST_F(ProtocolProcess, StopsCleanlyOnSigtermAndSavesItsConfiguration)
{
    // An exit code of 0 and a normal exit show an orderly shutdown. The settings file must exist
    // in the home directory afterwards.
    EXPECT_EQ(service.stop(), 0);
    EXPECT_EQ(service.process().exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(QFile::exists(service.homeDirectory() + QStringLiteral("TarnwatchService.ini")));
}

TEST_F(ProtocolProcess, LocalChannelSpeaksTheSameProtocol)
{
    QLocalSocket local;
    local.connectToServer(service.localChannelPath());
    ASSERT_TRUE(local.waitForConnected(5000));
    // Reads one line and unscrambles it, or returns an empty string when nothing arrives within
    // five seconds.
    auto readReply = [&local]() {
        while (!local.canReadLine())
            if (!local.waitForReadyRead(5000))
                return QString();
        return unscrambleText(QString::fromLatin1(local.readLine().trimmed()));
    };
    const QStringList greeting = readReply().split(QStringLiteral("]!["));
    ASSERT_EQ(greeting.size(), 23);
    EXPECT_TRUE(greeting.at(20).startsWith(QStringLiteral("Local."))) << greeting.at(20).toStdString();
    local.write(scrambleText(QStringLiteral("AUTH]![u]![p")).toLatin1() + '\n');
    // The AUTH reply on the local channel starts with a fixed code followed by "Local.".
    EXPECT_TRUE(readReply().startsWith(QStringLiteral("AUTH,111,Local.")));
    local.write(scrambleText(QStringLiteral("DEVCOUNT")).toLatin1() + '\n');
    EXPECT_EQ(readReply(), QStringLiteral("DEVCOUNT,0"));
    local.write(scrambleText(QStringLiteral("DIS")).toLatin1() + '\n');
    EXPECT_EQ(readReply(), QStringLiteral("DISCONNECTED"));
    // The service may already have closed the socket, so either state passes.
    EXPECT_TRUE(local.state() == QLocalSocket::UnconnectedState || local.waitForDisconnected(5000));
}
