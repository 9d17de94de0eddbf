// Clients that never read, hold back line feeds or come in crowds cannot push the service's memory past a bound,
// and a well-behaved client keeps being served meanwhile; a whole-log history goes out in pieces.
#include "support/service_process.h"

#include "common/scramble.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>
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

// The service's processor time so far in clock ticks (utime + stime of /proc/PID/stat).
qint64 processorTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : 0;
}

// Runs the event loop until the service has been idle for a second (it stopped taking bytes) and returns the
// highest resident memory seen meanwhile.
qint64 peakUntilIdle(qint64 pid)
{
    qint64 peak = 0;
    qint64 last = -1;
    QElapsedTimer idle;
    idle.start();
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
        peak = qMax(peak, residentKib(pid));
        const qint64 now = processorTicks(pid);
        if (now != last) {
            last = now;
            idle.restart();
        } else if (idle.elapsed() > 1000) {
            break;
        }
    }
    return peak;
}

QByteArray scrambledRequest(const char *text)
{
    return scrambleText(QString::fromLatin1(text)).toLatin1() + '\n';
}

// Resident memory the service may reach in these tests: its own start-up size plus the bounds it keeps
// (64 MiB of unsent replies and 32 MiB of requests in all). Under AddressSanitizer every byte also has its shadow,
// and the service is given a small quarantine so that freed replies do not pile up in it. Under ThreadSanitizer
// every byte has a shadow several times its size, plus the access history of each thread.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 ResidentBoundKib = 160 * 1024;
#elif defined(__SANITIZE_THREAD__)
constexpr qint64 ResidentBoundKib = 320 * 1024;
#else
constexpr qint64 ResidentBoundKib = 96 * 1024;
#endif

class ClientBoundsProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        m_asanOptions = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS", m_asanOptions + ":quarantine_size_mb=4");
#endif
    }
    void TearDown() override
    {
#if defined(__SANITIZE_ADDRESS__)
        qputenv("ASAN_OPTIONS", m_asanOptions);
#endif
    }

private:
    QByteArray m_asanOptions;
};

} // namespace

TEST_F(ClientBoundsProcess, ClientThatNeverReadsIsNoLongerReadUntilItDoes)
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
    const qint64 peak = peakUntilIdle(pid);
    std::cout << "peak VmRSS " << peak << " KiB\n";
    EXPECT_LT(peak, ResidentBoundKib) << "VmRSS while 20,000 ALLSMARTINFO replies wait";

    ProtocolClient neighbour;
    ASSERT_TRUE(neighbour.connectTo(service.port()));
    neighbour.greeting();
    EXPECT_EQ(neighbour.request(QStringLiteral("DEVCOUNT")), QStringLiteral("DEVCOUNT,8"));

    // Once the client reads, its requests are answered again: far more replies come than the service had written
    // when it stopped (the rest would only take time).
    greedy.socket().setReadBufferSize(0);
    const QByteArray first = greedy.readRawLine();
    EXPECT_TRUE(unscrambleText(QString::fromLatin1(first)).startsWith(QStringLiteral("ALLSMARTINFO_OK]![")));
    qint64 lines = 1;
    QByteArray tail;
    constexpr qint64 Wanted = 3000;
    while (lines < Wanted && greedy.socket().waitForReadyRead(10000)) {
        tail = greedy.socket().readAll();
        lines += tail.count('\n');
    }
    EXPECT_GE(lines, Wanted) << "replies of " << first.size() << " bytes";
}

TEST_F(ClientBoundsProcess, LinesWithoutLineFeedStayWithinTheRequestBudget)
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
    const qint64 peak = peakUntilIdle(pid);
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

TEST_F(ClientBoundsProcess, ConnectionsBeyondTheLimitAreClosed)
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

TEST_F(ClientBoundsProcess, LocalClientThatNeverReadsIsNoLongerReadUntilItDoes)
{
    ServiceProcess service(QStringLiteral("server.json"));
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER]![")));
    const qint64 pid = service.process().processId();

    QLocalSocket local;
    local.connectToServer(service.localChannelPath());
    ASSERT_TRUE(local.waitForConnected(5000));
    local.setReadBufferSize(64 * 1024);
    QByteArray requests;
    for (int i = 0; i < 20000; ++i)
        requests += scrambledRequest("ALLSMARTINFO");
    local.write(requests);
    const qint64 peak = peakUntilIdle(pid);
    std::cout << "peak VmRSS " << peak << " KiB\n";
    EXPECT_LT(peak, ResidentBoundKib) << "VmRSS while 20,000 ALLSMARTINFO replies wait on the local channel";

    ProtocolClient neighbour;
    ASSERT_TRUE(neighbour.connectTo(service.port()));
    neighbour.greeting();
    EXPECT_EQ(neighbour.request(QStringLiteral("DEVCOUNT")), QStringLiteral("DEVCOUNT,8"));

    local.setReadBufferSize(0);
    qint64 lines = 0;
    while (lines < 3000 && local.waitForReadyRead(10000))
        lines += local.readAll().count('\n');
    EXPECT_GE(lines, 3000);
}

TEST_F(ClientBoundsProcess, WholeLogHistoryIsStreamedAndAnsweredInOrder)
{
    ServiceProcess service;
    // Ten days of ten drives every 30 s, some temperatures above 94 °C: 2.3 MB.
    QByteArray log;
    const QDateTime first(QDate(2025, 3, 1), QTime(0, 0), Qt::LocalTime);
    for (int check = 0; check < 10 * 2880; ++check) {
        const QDateTime time = first.addSecs(30 * check);
        for (int drive = 0; drive < 10; ++drive) {
            // The layout of docs/temperature-log.md: year - 1967, then every field + 33.
            const int fields[] = { time.date().month(), time.date().day(), time.time().hour(), time.time().minute(),
                time.time().second(), drive, 30 + (check + drive) % 90 };
            log += char(time.date().year() - 1967);
            for (const int field : fields)
                log += char(field + 33);
        }
    }
    QFile file(service.homeDirectory() + QStringLiteral("temperature.log"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(log), log.size());
    file.close();
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER]![")));

    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(service.port()));
    client.greeting();
    // A request sent behind the history waits for it.
    client.sendRaw(scrambledRequest("GSTATD]![000101000000]![991231235959") + scrambledRequest("DEVCOUNT"));
    const QByteArray history = client.readRawLine(30000);
    EXPECT_EQ(unscrambleText(QString::fromLatin1(history)),
        QStringLiteral("STATD]![") + QString::fromLatin1(log.constData(), log.size()));
    EXPECT_EQ(unscrambleText(QString::fromLatin1(client.readRawLine())), QStringLiteral("DEVCOUNT,0"));
}
