// Clients that never read, hold back line feeds or come in crowds cannot push the service's memory past a bound,
// and a well-behaved client keeps being served meanwhile.
#include "support/service_process.h"

#include "common/scramble.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// The service's resident memory in KiB (VmRSS), 0 when unknown.
qint64 residentKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Runs the event loop until `progress` stops changing for a second (the service stopped taking bytes) or
// everything went; returns the highest resident memory seen meanwhile.
qint64 peakWhileSending(qint64 pid, const std::function<qint64()> &progress)
{
    qint64 peak = 0;
    qint64 last = -1;
    QElapsedTimer still;
    still.start();
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
        peak = qMax(peak, residentKib(pid));
        const qint64 now = progress();
        if (now != last) {
            last = now;
            still.restart();
        } else if (now == 0 || still.elapsed() > 1000) {
            break;
        }
    }
    return qMax(peak, residentKib(pid));
}

QByteArray scrambledRequest(const char *text)
{
    return scrambleText(QString::fromLatin1(text)).toLatin1() + '\n';
}

// Resident memory the service may reach in these tests: its own start-up size plus the bounds it keeps
// (64 MiB of unsent replies and 32 MiB of requests in all).
constexpr qint64 ResidentBoundKib = 96 * 1024;

} // namespace

TEST(ClientBoundsProcess, ClientThatNeverReadsIsNoLongerReadUntilItDoes)
{
    ServiceProcess service(QStringLiteral("server.json"));
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER]![")));
    const qint64 pid = service.process().processId();

    constexpr int Requests = 20000;
    ProtocolClient greedy;
    ASSERT_TRUE(greedy.connectTo(service.port()));
    ASSERT_FALSE(greedy.greeting().isEmpty());
    greedy.socket().setReadBufferSize(64 * 1024); // this client takes almost nothing of its replies
    QByteArray requests;
    for (int i = 0; i < Requests; ++i)
        requests += scrambledRequest("ALLSMARTINFO");
    greedy.socket().write(requests);
    const qint64 peak = peakWhileSending(pid, [&greedy] { return greedy.socket().bytesToWrite(); });
    std::cout << "peak VmRSS " << peak << " KiB\n";
    EXPECT_LT(peak, ResidentBoundKib) << "VmRSS while 20,000 ALLSMARTINFO replies wait";

    ProtocolClient neighbour;
    ASSERT_TRUE(neighbour.connectTo(service.port()));
    neighbour.greeting();
    EXPECT_EQ(neighbour.request(QStringLiteral("DEVCOUNT")), QStringLiteral("DEVCOUNT,8"));

    // Once the client reads, every request is answered, in order.
    greedy.socket().setReadBufferSize(0);
    QByteArray first;
    QByteArray line;
    int answered = 0;
    for (line = greedy.readRawLine(); !line.isEmpty() && ++answered < Requests; line = greedy.readRawLine()) {
        if (first.isEmpty())
            first = line;
    }
    EXPECT_EQ(answered, Requests);
    EXPECT_TRUE(unscrambleText(QString::fromLatin1(first)).startsWith(QStringLiteral("ALLSMARTINFO_OK]![")));
    EXPECT_TRUE(unscrambleText(QString::fromLatin1(line)).startsWith(QStringLiteral("ALLSMARTINFO_OK]![")));
}

TEST(ClientBoundsProcess, LinesWithoutLineFeedStayWithinTheRequestBudget)
{
    ServiceProcess service;
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER]![")));
    const qint64 pid = service.process().processId();

    // Each holds almost a whole line's worth without its line feed: 100 MiB together without a budget.
    constexpr int Holders = 100;
    const QByteArray almostALine(1024 * 1024 - 16, 'a');
    std::vector<std::unique_ptr<ProtocolClient>> holders;
    for (int i = 0; i < Holders; ++i) {
        holders.push_back(std::make_unique<ProtocolClient>());
        ASSERT_TRUE(holders.back()->connectTo(service.port()));
        ASSERT_FALSE(holders.back()->greeting().isEmpty());
        holders.back()->socket().write(almostALine);
    }
    const qint64 peak = peakWhileSending(pid, [&holders] {
        qint64 waiting = 0;
        for (const auto &holder : holders)
            waiting += holder->socket().bytesToWrite();
        return waiting;
    });
    std::cout << "peak VmRSS " << peak << " KiB\n";
    EXPECT_LT(peak, ResidentBoundKib) << "VmRSS with " << Holders << " partial lines of 1 MiB";

    ProtocolClient neighbour;
    ASSERT_TRUE(neighbour.connectTo(service.port()));
    neighbour.greeting();
    EXPECT_EQ(neighbour.request(QStringLiteral("DEVCOUNT")), QStringLiteral("DEVCOUNT,0"));
    // Clients that held more than a small request were cut off once the budget was spent; the others are answered
    // when they end their line.
    int answered = 0;
    int closed = 0;
    for (const auto &holder : holders) {
        holder->socket().write("\n");
        const QByteArray reply = holder->readRawLine(10000);
        if (!reply.isEmpty() && unscrambleText(QString::fromLatin1(reply)) == QLatin1String("ERR"))
            ++answered;
        else if (holder->waitForClose(1000))
            ++closed;
    }
    std::cout << answered << " answered, " << closed << " closed\n";
    EXPECT_EQ(answered + closed, Holders);
    EXPECT_GE(answered, 20) << "32 MiB hold at least 20 lines of 1 MiB";
}

TEST(ClientBoundsProcess, ConnectionsBeyondTheLimitAreClosed)
{
    qputenv("TARNWATCH_MAX_CONNECTIONS", "3");
    ServiceProcess service;
    const bool started = service.start();
    qunsetenv("TARNWATCH_MAX_CONNECTIONS");
    ASSERT_TRUE(started) << service.output().toStdString();
    ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER]![")));

    // The probes of the start-up count until the service has seen them go: a refused client tries again.
    std::vector<std::unique_ptr<ProtocolClient>> clients;
    for (int attempt = 0; attempt < 50 && clients.size() < 3; ++attempt) {
        auto client = std::make_unique<ProtocolClient>();
        ASSERT_TRUE(client->connectTo(service.port()));
        if (!client->greeting(2000).isEmpty())
            clients.push_back(std::move(client));
    }
    ASSERT_EQ(clients.size(), 3u);
    ProtocolClient extra;
    ASSERT_TRUE(extra.connectTo(service.port())); // the system accepts; the service closes at once
    EXPECT_TRUE(extra.waitForClose());
    EXPECT_TRUE(extra.greeting(500).isEmpty());
    for (const auto &client : clients)
        EXPECT_EQ(client->request(QStringLiteral("DEVCOUNT")), QStringLiteral("DEVCOUNT,0"));

    // A place that comes free is taken again.
    EXPECT_EQ(clients.back()->request(QStringLiteral("DIS")), QStringLiteral("DISCONNECTED"));
    EXPECT_TRUE(clients.back()->waitForClose());
    clients.pop_back();
    const QString greeting = waitForReadyGreeting(service.port(), 10000);
    EXPECT_TRUE(greeting.startsWith(QStringLiteral("VER]!["))) << greeting.toStdString();

    service.stop();
    EXPECT_TRUE(service.output().contains("refused")) << service.output().toStdString();
}
