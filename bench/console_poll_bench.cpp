// One console polling many hosts: the console's CPU time as a share of one core, and the longest
// time its event loop was blocked, measured by a timer that should fire every 10 ms.
//
// The hosts are served by a stand-in in a child process that replays the replies recorded from
// the real service on a simulated machine, so only the console's own work is measured.
#include "common/scramble.h"
#include "console/core/host_record.h"
#include "console/core/poll_starter.h"
#include "console/core/smart_tcp_timer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Pass limit for the console process's CPU time over the run, as a percentage of one core; the
// report prints PASS when the measured share is at or below it.
constexpr double CpuGoalPercent = 5.0;
// Pass limit for the thread's own CPU time between two ticks (longestBusyMs), not for the
// wall-clock lateness of a tick.
constexpr qint64 BlockGoalMs = 50;
// Period of the watchdog timer; a tick's lateness is its measured interval minus this, so a tick
// arriving 37 ms after the last records a gap of 27 ms.
constexpr int TickMs = 10;

// Words sent once each, in this order, while recording; the child server later answers a request
// by looking up its first field among these replies, and after answering the last word it closes
// the connection.
const char *const RecordedRequests[]
    = { "ALLDEVINFO", "ALLVOLINFO", "ALLSMARTINFO", "GETSCANSCHED", "GSTATD", "GSTATSCAN", "DIS" };

// CPU time used by the calling thread alone, in milliseconds, read from the POSIX per-thread
// clock; time spent waiting is not counted.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// User plus system CPU time of the whole process in seconds, so work on any thread of the console
// counts toward the share of one core.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ---------------------------------------------------------------------------------------------
// Recording: one poll against the real service, reply by reply.

bool readLine(QTcpSocket &socket, QString &clear, int timeoutMs = 30000)
{
    // One clock bounds the whole wait for a line, not each readiness wait, so data arriving in
    // small pieces cannot stretch it much past timeoutMs.
    QElapsedTimer clock;
    clock.start();
    while (!socket.canReadLine()) {
        // Fails once the budget is spent, or when no more data arrives within what remains of it.
        if (clock.elapsed() > timeoutMs || !socket.waitForReadyRead(timeoutMs - static_cast<int>(clock.elapsed())))
            return false;
    }
    // Line endings are stripped before unscrambling, so the stored text holds only the payload.
    clear = unscrambleText(QString::fromLatin1(socket.readLine()).remove('\r').remove('\n'));
    return true;
}

// Fills `replies` (command word -> reply, "" -> greeting) from the service on `port`.
bool recordReplies(quint16 port, QMap<QString, QString> &replies)
{
    QElapsedTimer clock;
    clock.start();
    // Connection attempts are retried for up to two minutes, because the freshly started service
    // may not be listening or greeting yet.
    while (clock.elapsed() < 120000) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        QString greeting;
        // A connection counts only once a greeting with the expected prefix arrives; otherwise the
        // socket is dropped and the next attempt starts half a second later.
        if (!socket.waitForConnected(1000) || !readLine(socket, greeting) || !greeting.startsWith("VER]![")) {
            QThread::msleep(500);
            continue;
        }
        // The greeting is stored under the empty key, which serve() uses to send it first on every
        // connection.
        replies.insert(QString(), greeting);
        const QDateTime now = QDateTime::currentDateTime();
        for (const char *request : RecordedRequests) {
            QString line = QString::fromLatin1(request);
            // GSTATD carries two timestamps, midnight thirty days ago and now, in yyMMddhhmmss
            // form, joined by the same separator that the child server cuts the word off at.
            if (line == QLatin1String("GSTATD"))
                line += QStringLiteral("]![%1]![%2")
                            .arg(now.addDays(-30).toString(QStringLiteral("yyMMdd000000")),
                                now.toString(QStringLiteral("yyMMddhhmmss")));
            // Each request goes out scrambled and newline-terminated, and its reply is read before
            // the next request is sent, so replies pair with requests by order.
            socket.write(scrambleText(line).toLatin1() + '\n');
            QString reply;
            // A missing reply after a good greeting ends the whole recording instead of retrying.
            if (!readLine(socket, reply))
                return false;
            // The reply is keyed by the bare word, so the GSTATD reply is found later whatever
            // dates a console sends.
            replies.insert(QString::fromLatin1(request), reply);
        }
        return true;
    }
    // Reached only after two minutes without a usable greeting.
    return false;
}

// Runs the real service inside a temporary directory tree and stops it in the destructor; members
// are destroyed after the destructor body, so the tree outlives the process.
class RecordingService {
public:
    bool start(const QString &binary, const QString &machine, quint16 port)
    {
        QDir root(m_directory.path());
        // The service's home, configuration, runtime and settings paths are all redirected below
        // this tree by the environment set further down.
        for (const char *folder : { "home", "etc", "run", "config" })
            root.mkpath(QString::fromLatin1(folder));
        QFile hive(root.filePath(QStringLiteral("etc/registry.reg")));
        if (!hive.open(QIODevice::WriteOnly))
            return false;
        // The port is written as an eight-digit zero-padded hexadecimal dword, so port 40000
        // becomes 00009c40.
        hive.write(QStringLiteral("[System\\CurrentControlSet\\Services\\Orvex Disk Monitor Service]\n"
                                  "\"Port\"=dword:%1\n")
                       .arg(port, 8, 16, QLatin1Char('0'))
                       .toLatin1());
        hive.close();
        // Starting from the current environment keeps everything else intact; only the variables
        // below are overridden.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARNWATCH_HOME"), root.filePath(QStringLiteral("home")) + QLatin1Char('/'));
        environment.insert(QStringLiteral("TARNWATCH_ETC"), root.filePath(QStringLiteral("etc")) + QLatin1Char('/'));
        environment.insert(QStringLiteral("TARNWATCH_RUN"), root.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("TARNWATCH_LOCAL_CHANNEL"), root.filePath(QStringLiteral("run/local")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("TARNWATCH_DEVICES"), machine);
        m_process.setProcessEnvironment(environment);
        // Both output streams are discarded, so service output cannot fill a pipe that nothing
        // reads.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(binary, { QStringLiteral("-e") });
        // This only confirms that the process launched; recordReplies' greeting loop is what waits
        // for it to accept connections.
        return m_process.waitForStarted(5000);
    }
    ~RecordingService()
    {
        // Nothing to stop if the service never started or has already exited.
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        // After SIGTERM the service gets fifteen seconds to exit; if it doesn't, it is killed and
        // then reaped with a bounded wait.
        if (!m_process.waitForFinished(15000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QTemporaryDir m_directory;
    QProcess m_process;
};

// Gets an unused loopback port by listening on port 0; the probe closes on return, so the port is
// only likely to stay free until the service binds it.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// ---------------------------------------------------------------------------------------------
// The stand-in (child process): greets and answers each request word with its recorded reply.

int serve(const QString &recordFile)
{
    // Runs in the child process; exit code 2 marks a setup failure, which the parent sees as no
    // port line.
    QFile file(recordFile);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    // Replies are scrambled once here with CRLF endings, so answering a request costs only a map
    // lookup and a write.
    QMap<QString, QByteArray> wire;
    QByteArray greeting;
    QDataStream in(&file);
    QMap<QString, QString> replies;
    in >> replies;
    // The empty key holds the greeting; every other key is a command word.
    for (auto it = replies.begin(); it != replies.end(); ++it) {
        const QByteArray line = scrambleText(it.value()).toLatin1() + "\r\n";
        if (it.key().isEmpty())
            greeting = line;
        else
            wire.insert(it.key(), line);
    }
    // A listening socket with the system's largest backlog: hundreds of hosts connect at once.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The port stays zero, so bind picks a free loopback port, read back below with getsockname.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is made by hand so listen can be given SOMAXCONN, letting a burst of simultaneous
    // connects queue rather than be refused.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0)
        return 2;
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    QTcpServer server;
    // Raised far above QTcpServer's default cap on pending connections, so a burst of hundreds is
    // not held back.
    server.setMaxPendingConnections(100000);
    // QTcpServer adopts the descriptor that is already bound and listening instead of opening its
    // own.
    if (!server.setSocketDescriptor(fd))
        return 2;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // Every pending connection is drained, since one signal can stand for several.
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            // Each socket deletes itself once the peer disconnects; nothing else owns it.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &wire] {
                // Every complete buffered line is answered in turn, so pipelined requests get
                // their replies in order.
                while (socket->canReadLine()) {
                    const QString request
                        = unscrambleText(QString::fromLatin1(socket->readLine()).remove('\r').remove('\n'));
                    // The word is the text before the first separator, so a dated GSTATD still
                    // finds its recorded reply; unknown words get a scrambled ERR.
                    const QString word = request.section(QStringLiteral("]!["), 0, 0);
                    socket->write(wire.value(word, scrambleText(QStringLiteral("ERR")).toLatin1() + "\r\n"));
                    // After answering DIS the server closes the connection, and returning leaves
                    // any later buffered lines unanswered.
                    if (word == QLatin1String("DIS")) {
                        socket->disconnectFromHost();
                        return;
                    }
                }
            });
            // The greeting goes out right after accepting, before any request is read.
            socket->write(greeting);
        }
    });
    // The port is the child's first line of output; the parent waits for it and parses it.
    std::printf("%u\n", ntohs(address.sin_port));
    std::fflush(stdout);
    // The event loop runs until the parent kills the process.
    return QCoreApplication::exec();
}

// ---------------------------------------------------------------------------------------------
// The console side.

struct Figures {
    // Incremented on every completion signal, failed exchanges included.
    qint64 exchanges = 0;
    qint64 errors = 0;
    // Wall-clock lateness, so it also includes time the machine gave to other processes.
    qint64 longestGapMs = 0;
    qint64 longestGapAtMs = 0; // when the longest block ended, from the start of the run
    qint64 startLoopMs = 0; // starting every host's first poll, one after another
    double longestBusyMs = 0; // the thread's own CPU time between two ticks
    qint64 longestBusyAtMs = 0;
    // Each tick's lateness, clamped at zero, sorted at the end for the 99th percentile.
    std::vector<qint64> gaps;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("One console polling many hosts."));
    parser.addHelpOption();
    const QCommandLineOption hostsOption(
        QStringLiteral("hosts"), QStringLiteral("Hosts to poll (500)."), QStringLiteral("n"), QStringLiteral("500"));
    const QCommandLineOption intervalOption(QStringLiteral("interval-ms"),
        QStringLiteral("Poll interval of each host (60000)."), QStringLiteral("ms"), QStringLiteral("60000"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of the run (180)."),
        QStringLiteral("s"), QStringLiteral("180"));
    const QCommandLineOption machineOption(QStringLiteral("machine"),
        QStringLiteral("Simulated machine whose replies are recorded (machines/server.json)."), QStringLiteral("path"),
        QStringLiteral(TARNWATCH_SOURCE_DIR "/machines/server.json"));
    const QCommandLineOption serviceOption(QStringLiteral("service"),
        QStringLiteral("TarnwatchService to record from."), QStringLiteral("path"),
        QCoreApplication::applicationDirPath() + QStringLiteral("/TarnwatchService"));
    const QCommandLineOption batchOption(QStringLiteral("batch"),
        QStringLiteral("First polls started per turn; 0 starts all at once (8)."), QStringLiteral("n"),
        QString::number(PollStarter::DefaultBatch));
    const QCommandLineOption batchTickOption(QStringLiteral("batch-ms"),
        QStringLiteral("Time between two batches of first polls (20)."), QStringLiteral("ms"),
        QString::number(PollStarter::DefaultTickMs));
    const QCommandLineOption serveOption(
        QStringLiteral("serve"), QStringLiteral("Internal: run the stand-in."), QStringLiteral("file"));
    parser.addOptions({ hostsOption, intervalOption, secondsOption, machineOption, serviceOption, batchOption,
        batchTickOption, serveOption });
    // Options meant for the other benchmarks of scripts/bench.sh are ignored.
    parser.parse(QCoreApplication::arguments());
    // parse() is used instead of process(), so unknown options don't end the program; help is
    // therefore handled here.
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    // The same binary acts as the child server when started with --serve.
    if (parser.isSet(serveOption))
        return serve(parser.value(serveOption));

    // Clamped to at least one host, a 100 ms interval and one second of run; a batch of 0 means
    // every first poll starts at once.
    const int hosts = std::max(1, parser.value(hostsOption).toInt());
    const int intervalMs = std::max(100, parser.value(intervalOption).toInt());
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    const int batch = std::max(0, parser.value(batchOption).toInt());
    const int batchTickMs = std::max(0, parser.value(batchTickOption).toInt());

    // 1. Record one poll's replies from the real service.
    QMap<QString, QString> replies;
    {
        std::printf("recording the replies of %s ...\n", qPrintable(parser.value(machineOption)));
        std::fflush(stdout);
        // Scoped, so the real service is stopped before the measured run and cannot compete for
        // CPU.
        RecordingService service;
        const quint16 port = freePort();
        if (!service.start(parser.value(serviceOption), parser.value(machineOption), port)
            || !recordReplies(port, replies)) {
            std::fprintf(stderr, "console_poll_bench: could not record the replies of %s\n",
                qPrintable(parser.value(serviceOption)));
            return 1;
        }
    }
    QTemporaryDir directory;
    const QString recordFile = directory.filePath(QStringLiteral("replies"));
    {
        QFile file(recordFile);
        file.open(QIODevice::WriteOnly);
        QDataStream out(&file);
        // Written with QDataStream, the same format serve() reads back in the child.
        out << replies;
    }
    // Counts characters of the unscrambled replies, greeting included, reported as the size of one
    // poll.
    qint64 replyBytes = 0;
    for (const QString &reply : replies)
        replyBytes += reply.size();

    // 2. The stand-in in a child process.
    QProcess standIn;
    // waitForReadyRead returns on the child's first output, which is its port line.
    standIn.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--serve"), recordFile });
    if (!standIn.waitForReadyRead(10000)) {
        std::fprintf(stderr, "console_poll_bench: the stand-in did not start\n");
        return 1;
    }
    // A line that is not a number gives port 0.
    const quint16 port = static_cast<quint16>(standIn.readLine().trimmed().toUInt());

    // 3. The console: every host polled at once at the start, then on its own timer, as the main
    //    window does after each completed exchange.
    Figures figures;
    // Every host points at the same child server; addHost returns the index of the new entry in
    // hostTable, and the client pointer taken here belongs to that entry.
    for (int i = 0; i < hosts; ++i) {
        HostRecord host;
        host.kind = HostByAddress;
        host.address = QHostAddress(QStringLiteral("127.0.0.1"));
        host.port = port;
        host.pollInterval = intervalMs;
        const int index = addHost(std::move(host));
        SMART_Tcp_Timer *client = hostTable[static_cast<size_t>(index)].client.get();
        // After each exchange, failed or not, the host's next poll is scheduled with its own
        // interval.
        QObject::connect(client, &SMART_Tcp_Timer::getSMART_Info_completed, client, [client, &figures](int host) {
            ++figures.exchanges;
            if (client->lastError() != 0)
                ++figures.errors;
            client->startPollTimer(hostTable[static_cast<size_t>(host)].pollInterval);
        });
    }
    QElapsedTimer sinceTick;
    QElapsedTimer wall;
    QTimer ticker;
    // A precise timer keeps lateness a measure of the blocked event loop rather than of timer
    // coarsening.
    ticker.setTimerType(Qt::PreciseTimer);
    double lastTickCpuMs = threadCpuMs();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Time the thread itself worked since the last tick: what blocked it, whatever else the
        // machine was running.
        const double cpuNow = threadCpuMs();
        // Busy time is thread CPU between consecutive ticks: 62 ms of CPU between two ticks
        // records a 62 ms block, even if the wall gap was larger.
        if (cpuNow - lastTickCpuMs > figures.longestBusyMs) {
            figures.longestBusyMs = cpuNow - lastTickCpuMs;
            figures.longestBusyAtMs = wall.elapsed();
        }
        lastTickCpuMs = cpuNow;
        // A tick that comes 3 ms early gives a gap of -3, stored as 0 in gaps.
        const qint64 gap = sinceTick.restart() - TickMs;
        figures.gaps.push_back(std::max<qint64>(0, gap));
        if (gap > figures.longestGapMs) {
            figures.longestGapMs = gap;
            figures.longestGapAtMs = wall.elapsed();
        }
    });
    // Process CPU and wall clock start together, just before the first polls.
    const double cpuBefore = cpuSeconds();
    wall.start();
    sinceTick.start();
    ticker.start(TickMs);
    QVector<SMART_Tcp_Timer *> clients;
    for (auto &host : hostTable)
        clients.append(host.client.get());
    PollStarter starter;
    // With a batch size, PollStarter spreads the first polls over its ticks; with 0, this loop
    // issues every first poll before the event loop runs.
    if (batch > 0) {
        starter.start(clients, batch, batchTickMs);
    } else {
        for (SMART_Tcp_Timer *client : clients)
            client->getSMART_Info();
    }
    // Covers the starting loop itself; with batching it covers only the start call.
    figures.startLoopMs = wall.elapsed();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    QCoreApplication::exec();
    // CPU share is process CPU over wall time: 4.5 s of CPU in a 180 s run is 2.5%.
    const double cpu = cpuSeconds() - cpuBefore;
    const double wallSeconds = wall.elapsed() / 1000.0;
    ticker.stop();
    clearHostTable();
    standIn.kill();
    standIn.waitForFinished(5000);

    std::sort(figures.gaps.begin(), figures.gaps.end());
    // With 18,000 sorted gaps the index is 17,820.
    const qint64 p99 = figures.gaps.empty() ? 0 : figures.gaps[figures.gaps.size() * 99 / 100];
    const double cpuPercent = 100.0 * cpu / wallSeconds;
    std::printf("hosts %d, poll interval %d ms, run %.1f s, recorded replies %lld characters per poll\n", hosts,
        intervalMs, wallSeconds, static_cast<long long>(replyBytes));
    std::printf("exchanges %lld, errors %lld\n", static_cast<long long>(figures.exchanges),
        static_cast<long long>(figures.errors));
    std::printf("%-38s %12s %10s %s\n", "figure", "measured", "goal", "");
    std::printf("%-38s %11.2f%% %9.1f%% %s\n", "console CPU, share of one core", cpuPercent, CpuGoalPercent,
        cpuPercent <= CpuGoalPercent ? "PASS" : "MISS");
    // The pass test uses thread CPU busy time; the wall-clock lateness lines below are
    // informational only.
    std::printf("%-38s %9.1f ms %7lld ms %s\n", "longest block: work between two ticks", figures.longestBusyMs,
        static_cast<long long>(BlockGoalMs), figures.longestBusyMs <= BlockGoalMs ? "PASS" : "MISS");
    std::printf("%-38s %9lld ms\n", "  ended at, from the start", static_cast<long long>(figures.longestBusyAtMs));
    std::printf("%-38s %9lld ms\n", "longest late tick (wall clock)", static_cast<long long>(figures.longestGapMs));
    std::printf("%-38s %9lld ms\n", "  ended at, from the start", static_cast<long long>(figures.longestGapAtMs));
    std::printf("%-38s %9lld ms\n", "starting the first polls (loop)", static_cast<long long>(figures.startLoopMs));
    std::printf("%-38s %9lld ms\n", "99th percentile of the late ticks", static_cast<long long>(p99));
    std::printf("%-38s %12lld %10d %s\n", "errors", static_cast<long long>(figures.errors), 0,
        figures.errors == 0 ? "PASS" : "MISS");
    return 0;
}
