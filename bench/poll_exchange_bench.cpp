// Times the console's poll exchange against the real service, next to a loopback baseline server
// that answers with lines of the same sizes, and watches the service's resident memory.
#include "common/scramble.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One console poll: the requests in the order the console sends them, and how each reply begins.
constexpr int RequestCount = 6;
const char *const PollRequests[RequestCount]
    = { "ALLDEVINFO", "ALLVOLINFO", "ALLSMARTINFO", "GETSCANSCHED", "GSTATSCAN", "DIS" };
const char *const ReplyPrefixes[RequestCount]
    = { "ALLDEVINFO_OK]![", "ALLVOLINFO_OK]![", "ALLSMARTINFO_OK]![", "SCANSCHED", "STATSCAN]![", "DISCONNECTED" };
const char *const GreetingPrefix = "VER]![";

constexpr double RatioGoal = 2.0;
constexpr long MemoryNoiseKb = 2048;

// Where the client, the baseline server and the service run. On a virtual machine a wake-up on
// another CPU costs more than the work of a line, and where the scheduler puts each process varies
// from run to run; pinning makes runs comparable and treats both servers alike.
enum class Placement { Same, Split, Free };

struct Options {
    QString machinePath;
    QString servicePath;
    quint16 port = 0;
    qint64 pid = 0;
    int exchanges = 2000;
    int clients = 500;
    int rounds = 3;
    int baselineBacklog = SOMAXCONN;
    int memoryExchanges = 100000;
    int memoryClients = 20;
    int timeoutMs = 10000;
    Placement placement = Placement::Same;
};

// ---------------------------------------------------------------------------------------------
// Small helpers

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * (values.size() - 1) + 0.5));
    return values[index];
}

QString formatMicros(double micros)
{
    if (micros >= 10000)
        return QStringLiteral("%1 ms").arg(micros / 1000, 0, 'f', 1);
    return QStringLiteral("%1 us").arg(micros, 0, 'f', 0);
}

void raiseFileLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

long fileLimit()
{
    rlimit limit {};
    return getrlimit(RLIMIT_NOFILE, &limit) == 0 ? static_cast<long>(limit.rlim_cur) : -1;
}

std::vector<int> allowedCpus()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

// Pins the calling thread; processes started afterwards inherit it.
void pinTo(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

sockaddr_in loopbackAddress(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

quint16 freeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof(address);
    quint16 port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
        && getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Resident memory in kB from /proc/PID/status; -1 when the process is gone.
long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// User plus system CPU time of a process in microseconds; -1 when the process is gone.
double cpuMicros(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which may hold spaces: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process listening on a local TCP port, found through the socket's inode; 0 when unknown.
qint64 listeningProcess(quint16 port)
{
    QByteArray inode;
    for (const char *table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 10 || fields.at(3) != "0A")
                continue;
            bool ok = false;
            if (fields.at(1).mid(fields.at(1).indexOf(':') + 1).toUInt(&ok, 16) == port && ok)
                inode = fields.at(9);
        }
    }
    if (inode.isEmpty())
        return 0;
    const QByteArray wanted = "socket:[" + inode + "]";
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString fdDirectory = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString &fd : QDir(fdDirectory).entryList(QDir::System)) {
            char target[64] = {};
            const QByteArray path = (fdDirectory + QLatin1Char('/') + fd).toLocal8Bit();
            const ssize_t length = readlink(path.constData(), target, sizeof(target) - 1);
            if (length > 0 && wanted == QByteArray(target, static_cast<int>(length)))
                return pid;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// A blocking exchange, used to wait for the end of detection and to record real reply lines.

bool readRawLine(int fd, std::string &buffer, std::string &line, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t end = buffer.find('\n');
        if (end != std::string::npos) {
            line = buffer.substr(0, end + 1);
            buffer.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd waiting { fd, POLLIN, 0 };
        if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) <= 0)
            return false;
        char chunk[65536];
        const ssize_t got = recv(fd, chunk, sizeof(chunk), 0);
        if (got <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(got));
    }
}

QString clearText(const std::string &rawLine)
{
    std::string trimmed = rawLine;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r'))
        trimmed.pop_back();
    return unscrambleText(QString::fromLatin1(trimmed.data(), static_cast<int>(trimmed.size())));
}

// Runs one poll exchange; `lines` receives the greeting and the six replies as they came over the
// wire. Returns an empty text on success, else what went wrong.
QString recordExchange(quint16 port, std::vector<std::string> &lines)
{
    lines.clear();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopbackAddress(port);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        const QString error = QStringLiteral("connect: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        close(fd);
        return error;
    }
    std::string buffer;
    std::string line;
    QString error;
    if (!readRawLine(fd, buffer, line, 5000)) {
        error = QStringLiteral("no greeting");
    } else if (!clearText(line).startsWith(QLatin1String(GreetingPrefix))) {
        error = QStringLiteral("greeting \"%1\"").arg(clearText(line).left(40));
    }
    if (error.isEmpty())
        lines.push_back(line);
    for (int i = 0; error.isEmpty() && i < RequestCount; ++i) {
        const QByteArray request = scrambleText(QString::fromLatin1(PollRequests[i])).toLatin1() + '\n';
        send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
        if (!readRawLine(fd, buffer, line, 5000))
            error = QStringLiteral("no reply to %1").arg(QString::fromLatin1(PollRequests[i]));
        else if (!clearText(line).startsWith(QLatin1String(ReplyPrefixes[i])))
            error = QStringLiteral("reply to %1: \"%2\"")
                        .arg(QString::fromLatin1(PollRequests[i]))
                        .arg(clearText(line).left(40));
        else
            lines.push_back(line);
    }
    close(fd);
    return error;
}

// Waits for a greeting that is the full version record (detection has ended).
// Waits for a greeting that is the full version record (detection has ended). Returns an empty
// text when it came, else what stood in the way. A service of our own may not listen yet; one
// given by port must.
QString waitUntilReady(quint16 port, QProcess *service, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QString problem;
    while (clock.elapsed() < timeoutMs) {
        // Without an event loop only a wait notices that the process has ended.
        if (service && (service->state() == QProcess::NotRunning || service->waitForFinished(0)))
            return QStringLiteral("the service ended");
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopbackAddress(port);
        std::string buffer;
        std::string line;
        if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
            problem = QStringLiteral("nothing listens on port %1").arg(port);
            if (!service) {
                close(fd);
                return problem;
            }
        } else if (!readRawLine(fd, buffer, line, 2000)) {
            problem = QStringLiteral("no greeting");
        } else if (!clearText(line).startsWith(QLatin1String(GreetingPrefix))) {
            problem = QStringLiteral("greeted with \"%1\"").arg(clearText(line).left(40));
        } else {
            close(fd);
            return QString();
        }
        close(fd);
        QThread::msleep(100);
    }
    return problem;
}

// ---------------------------------------------------------------------------------------------
// The client side: many poll exchanges on non-blocking sockets under one epoll loop.

struct RunResult {
    std::vector<double> latenciesUs;
    int errors = 0;
    std::map<std::string, int> errorKinds;
    double wallSeconds = 0;
};

class ExchangeDriver {
public:
    ExchangeDriver(quint16 port, int timeoutMs)
        : m_port(port)
        , m_timeoutMs(timeoutMs)
    {
        // Every start step of every request, scrambled once, as the console would send them.
        for (int request = 0; request < RequestCount; ++request)
            for (int step = 0; step < 100; ++step)
                m_requests[request].push_back(
                    scrambleTextWithStep(QString::fromLatin1(PollRequests[request]), step).toStdString() + '\n');
    }

    // Runs `total` exchanges with `inFlight` open at once; each finished one is replaced by a new
    // one until `total` have started. inFlight == total is one round of simultaneous exchanges.
    RunResult run(int total, int inFlight)
    {
        RunResult result;
        result.latenciesUs.reserve(static_cast<size_t>(total));
        m_result = &result;
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        m_slots.assign(static_cast<size_t>(std::max(1, std::min(inFlight, total))), Connection());
        m_started = 0;
        m_open = 0;
        const Clock::time_point begin = Clock::now();
        for (size_t slot = 0; slot < m_slots.size(); ++slot)
            startExchange(slot, total);
        std::vector<epoll_event> events(m_slots.size());
        Clock::time_point lastSweep = Clock::now();
        while (m_open > 0) {
            const int ready = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), 50);
            for (int i = 0; i < ready; ++i)
                handleEvent(events[static_cast<size_t>(i)].data.u32, events[static_cast<size_t>(i)].events, total);
            if (Clock::now() - lastSweep > std::chrono::milliseconds(50)) {
                lastSweep = Clock::now();
                sweepTimeouts(total);
            }
        }
        result.wallSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
        close(m_epoll);
        m_result = nullptr;
        return result;
    }

private:
    struct Connection {
        int fd = -1;
        bool connected = false;
        int step = 0; // 0: greeting awaited; 1 to 6: reply to request step-1 awaited; 7: close awaited
        std::string input;
        std::string output;
        Clock::time_point started;
    };

    void startExchange(size_t slot, int total)
    {
        while (m_started < total) {
            ++m_started;
            Connection &connection = m_slots[slot];
            connection = Connection();
            connection.started = Clock::now();
            connection.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (connection.fd < 0) {
                endExchange(slot, std::string("socket: ") + strerror(errno), false);
                continue;
            }
            const sockaddr_in address = loopbackAddress(m_port);
            if (connect(connection.fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
                && errno != EINPROGRESS) {
                endExchange(slot, std::string("connect: ") + strerror(errno), false);
                continue;
            }
            epoll_event event {};
            event.events = EPOLLIN | EPOLLOUT;
            event.data.u32 = static_cast<uint32_t>(slot);
            epoll_ctl(m_epoll, EPOLL_CTL_ADD, connection.fd, &event);
            ++m_open;
            return;
        }
    }

    void handleEvent(uint32_t slot, uint32_t events, int total)
    {
        Connection &connection = m_slots[slot];
        if (connection.fd < 0)
            return;
        if (!connection.connected) {
            int error = 0;
            socklen_t length = sizeof(error);
            getsockopt(connection.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                finish(slot, std::string("connect: ") + strerror(error), total);
                return;
            }
            connection.connected = true;
            watch(slot, false);
        }
        if (events & EPOLLOUT) {
            if (!flush(slot)) {
                finish(slot, std::string("send: ") + strerror(errno), total);
                return;
            }
        }
        if (events & (EPOLLIN | EPOLLHUP | EPOLLERR))
            readAvailable(slot, total);
    }

    void readAvailable(uint32_t slot, int total)
    {
        Connection &connection = m_slots[slot];
        char chunk[65536];
        for (;;) {
            const ssize_t got = recv(connection.fd, chunk, sizeof(chunk), 0);
            if (got > 0) {
                connection.input.append(chunk, static_cast<size_t>(got));
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            // The peer closed (or reset) the connection: right only after "DISCONNECTED".
            std::string problem;
            if (!processLines(slot, problem))
                finish(slot, problem, total);
            else if (got < 0)
                finish(slot, std::string("recv: ") + strerror(errno), total);
            else if (connection.step == 0)
                finish(slot, "closed before the greeting", total);
            else if (connection.step <= RequestCount)
                finish(slot, "closed before the reply to " + std::string(PollRequests[connection.step - 1]), total);
            else if (!connection.input.empty())
                finish(slot, "bytes after DISCONNECTED", total);
            else
                finish(slot, std::string(), total);
            return;
        }
        std::string problem;
        if (!processLines(slot, problem))
            finish(slot, problem, total);
    }

    // Checks every complete line and sends the next request; false with `problem` set on a wrong line.
    bool processLines(uint32_t slot, std::string &problem)
    {
        Connection &connection = m_slots[slot];
        size_t end;
        while (connection.step <= RequestCount && (end = connection.input.find('\n')) != std::string::npos) {
            if (end == 0 || connection.input[end - 1] != '\r') {
                problem = "line without CR LF";
                return false;
            }
            const QString text = QString::fromLatin1(connection.input.data(), static_cast<int>(end - 1));
            connection.input.erase(0, end + 1);
            const QString clear = unscrambleText(text);
            const char *expected = connection.step == 0 ? GreetingPrefix : ReplyPrefixes[connection.step - 1];
            if (!clear.startsWith(QLatin1String(expected))) {
                problem = std::string("expected ") + expected + " got \"" + clear.left(24).toStdString() + "\"";
                return false;
            }
            if (connection.step < RequestCount) {
                connection.output += m_requests[connection.step][m_stepPicker() % 100];
                if (!flush(slot)) {
                    problem = std::string("send: ") + strerror(errno);
                    return false;
                }
            }
            ++connection.step;
        }
        if (connection.step > RequestCount && !connection.input.empty()) {
            problem = "bytes after DISCONNECTED";
            return false;
        }
        return true;
    }

    bool flush(uint32_t slot)
    {
        Connection &connection = m_slots[slot];
        while (!connection.output.empty()) {
            const ssize_t sent = send(connection.fd, connection.output.data(), connection.output.size(), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                return false;
            }
            connection.output.erase(0, static_cast<size_t>(sent));
        }
        if (connection.connected)
            watch(slot, !connection.output.empty());
        return true;
    }

    void watch(uint32_t slot, bool forWriting)
    {
        epoll_event event {};
        event.events = EPOLLIN | (forWriting ? EPOLLOUT : 0u);
        event.data.u32 = slot;
        epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_slots[slot].fd, &event);
    }

    void sweepTimeouts(int total)
    {
        const Clock::time_point now = Clock::now();
        for (size_t slot = 0; slot < m_slots.size(); ++slot) {
            const Connection &connection = m_slots[slot];
            if (connection.fd >= 0 && now - connection.started > std::chrono::milliseconds(m_timeoutMs)) {
                const std::string where = !connection.connected ? "connect"
                    : connection.step == 0                      ? "greeting"
                    : connection.step <= RequestCount ? std::string("reply to ") + PollRequests[connection.step - 1]
                                                      : "close";
                finish(static_cast<uint32_t>(slot), "time-out waiting for " + where, total);
            }
        }
    }

    // Ends the exchange in `slot` (an empty problem means success) and starts the next one.
    void finish(uint32_t slot, const std::string &problem, int total)
    {
        endExchange(slot, problem, true);
        startExchange(slot, total);
    }

    void endExchange(size_t slot, const std::string &problem, bool wasOpen)
    {
        Connection &connection = m_slots[slot];
        if (problem.empty()) {
            m_result->latenciesUs.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - connection.started).count());
        } else {
            ++m_result->errors;
            ++m_result->errorKinds[problem];
        }
        if (connection.fd >= 0)
            close(connection.fd); // closing also removes it from the epoll set
        connection.fd = -1;
        if (wasOpen)
            --m_open;
    }

    quint16 m_port;
    int m_timeoutMs;
    std::vector<std::string> m_requests[RequestCount];
    std::minstd_rand m_stepPicker { 12345 };
    std::vector<Connection> m_slots;
    RunResult *m_result = nullptr;
    int m_epoll = -1;
    int m_started = 0;
    int m_open = 0;
};

// ---------------------------------------------------------------------------------------------
// The baseline: a trivial loopback server in a child process (so that, like the service, it is
// another process to switch to) that does no work per line. It sends
// the recorded greeting on connect, answers each request line with the next recorded reply, and
// closes after the sixth, so the bytes and round trips match a real poll exactly.

class BaselineServer {
public:
    BaselineServer(std::vector<std::string> lines, int backlog)
        : m_lines(std::move(lines))
        , m_backlog(backlog)
    {
    }
    ~BaselineServer() { stop(); }

    bool start()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        sockaddr_in address = loopbackAddress(0);
        socklen_t length = sizeof(address);
        if (bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
            || listen(m_listener, m_backlog) != 0
            || getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        int stopPipe[2];
        if (pipe2(stopPipe, O_CLOEXEC) != 0)
            return false;
        m_process = fork();
        if (m_process < 0)
            return false;
        if (m_process == 0) {
            // The child serves until the parent closes its end of the pipe, or dies.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(stopPipe[1]);
            m_wake = stopPipe[0];
            serve();
            _exit(0);
        }
        close(stopPipe[0]);
        close(m_listener);
        m_listener = -1;
        m_stop = stopPipe[1];
        return true;
    }

    void stop()
    {
        if (m_process <= 0)
            return;
        close(m_stop);
        waitpid(m_process, nullptr, 0);
        m_process = 0;
    }

    quint16 port() const { return m_port; }

private:
    struct Peer {
        int repliesQueued = 0;
        std::string output;
    };

    void serve()
    {
        const int epoll = epoll_create1(EPOLL_CLOEXEC);
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.fd = m_listener;
        epoll_ctl(epoll, EPOLL_CTL_ADD, m_listener, &event);
        event.data.fd = m_wake;
        epoll_ctl(epoll, EPOLL_CTL_ADD, m_wake, &event);
        std::map<int, Peer> peers;
        std::vector<epoll_event> events(1024);
        bool running = true;
        while (running) {
            const int ready = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), -1);
            for (int i = 0; i < ready; ++i) {
                const int fd = events[static_cast<size_t>(i)].data.fd;
                if (fd == m_wake) {
                    running = false;
                } else if (fd == m_listener) {
                    int client;
                    while ((client = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                        Peer &peer = peers[client];
                        peer = Peer();
                        peer.output = m_lines.front();
                        epoll_event clientEvent {};
                        clientEvent.events = EPOLLIN;
                        clientEvent.data.fd = client;
                        epoll_ctl(epoll, EPOLL_CTL_ADD, client, &clientEvent);
                        if (!flush(epoll, client, peer))
                            drop(client, peers);
                    }
                } else if (!answer(epoll, fd, peers[fd])) {
                    drop(fd, peers);
                }
            }
        }
        for (const auto &peer : peers)
            close(peer.first);
        close(epoll);
    }

    // Reads what the peer sent and queues one reply per complete line; false to close.
    bool answer(int epoll, int fd, Peer &peer)
    {
        char chunk[4096];
        for (;;) {
            const ssize_t got = recv(fd, chunk, sizeof(chunk), 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return false;
            if (got < 0)
                break;
            const int lines = static_cast<int>(std::count(chunk, chunk + got, '\n'));
            for (int i = 0; i < lines && peer.repliesQueued < RequestCount; ++i)
                peer.output += m_lines[static_cast<size_t>(1 + peer.repliesQueued++)];
        }
        return flush(epoll, fd, peer);
    }

    // Sends what is queued; after the last reply has gone the connection is closed, as the
    // service closes it after "DISCONNECTED". False to close.
    bool flush(int epoll, int fd, Peer &peer)
    {
        while (!peer.output.empty()) {
            const ssize_t sent = send(fd, peer.output.data(), peer.output.size(), MSG_NOSIGNAL);
            if (sent < 0)
                break;
            peer.output.erase(0, static_cast<size_t>(sent));
        }
        if (!peer.output.empty() && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (peer.output.empty() && peer.repliesQueued == RequestCount)
            return false;
        epoll_event event {};
        event.events = EPOLLIN | (peer.output.empty() ? 0u : EPOLLOUT);
        event.data.fd = fd;
        epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &event);
        return true;
    }

    static void drop(int fd, std::map<int, Peer> &peers)
    {
        close(fd);
        peers.erase(fd);
    }

    std::vector<std::string> m_lines;
    int m_backlog;
    int m_listener = -1;
    int m_wake = -1; // in the child: readable when the parent wants it to stop
    int m_stop = -1; // in the parent
    pid_t m_process = 0;
    quint16 m_port = 0;
};

// ---------------------------------------------------------------------------------------------
// The service under test, started in the foreground with its own temporary directories.

class ServiceUnderTest {
public:
    bool start(const QString &binary, const QString &machinePath, quint16 port)
    {
        if (!m_directory.isValid())
            return false;
        QDir root(m_directory.path());
        for (const char *folder : { "home", "etc", "run", "config" })
            root.mkpath(QString::fromLatin1(folder));
        QFile hive(root.filePath(QStringLiteral("etc/registry.reg")));
        if (!hive.open(QIODevice::WriteOnly))
            return false;
        hive.write(QStringLiteral("[System\\CurrentControlSet\\Services\\Orvex Disk Monitor Service]\n"
                                  "\"Port\"=dword:%1\n")
                       .arg(port, 8, 16, QLatin1Char('0'))
                       .toLatin1());
        hive.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARNWATCH_HOME"), root.filePath(QStringLiteral("home")) + QLatin1Char('/'));
        environment.insert(QStringLiteral("TARNWATCH_ETC"), root.filePath(QStringLiteral("etc")) + QLatin1Char('/'));
        environment.insert(QStringLiteral("TARNWATCH_RUN"), root.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("TARNWATCH_LOCAL_CHANNEL"), root.filePath(QStringLiteral("run/local")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("TARNWATCH_DEVICES"), machinePath);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(logPath());
        m_process.start(binary, { QStringLiteral("-e") });
        return m_process.waitForStarted(5000);
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString emptyMachinePath()
    {
        const QString path = m_directory.filePath(QStringLiteral("empty-machine.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("{\"drives\": [], \"volumes\": []}\n");
        return path;
    }

    QString logPath() const { return m_directory.filePath(QStringLiteral("service.log")); }
    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }
    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

private:
    QTemporaryDir m_directory;
    QProcess m_process;
};

// ---------------------------------------------------------------------------------------------
// Reporting

void printErrors(const char *label, const RunResult &run)
{
    for (const auto &kind : run.errorKinds)
        std::printf("  %s error x%d: %s\n", label, kind.second, kind.first.c_str());
}

void merge(RunResult &into, const RunResult &run)
{
    into.latenciesUs.insert(into.latenciesUs.end(), run.latenciesUs.begin(), run.latenciesUs.end());
    into.errors += run.errors;
    for (const auto &kind : run.errorKinds)
        into.errorKinds[kind.first] += kind.second;
    into.wallSeconds += run.wallSeconds;
}

struct GoalRow {
    QString figure;
    QString service;
    QString baseline;
    QString ratio;
    QString goal;
    bool met;
};

GoalRow latencyRow(const QString &figure, double service, double baseline)
{
    const double ratio = baseline > 0 ? service / baseline : 0;
    return { figure, formatMicros(service), formatMicros(baseline), QStringLiteral("%1x").arg(ratio, 0, 'f', 2),
        QStringLiteral("<= %1x").arg(RatioGoal, 0, 'f', 0), baseline > 0 && ratio <= RatioGoal };
}

void printTable(const std::vector<GoalRow> &rows)
{
    std::printf("\n%-30s %12s %12s %8s %10s  %s\n", "figure", "service", "baseline", "ratio", "goal", "result");
    for (const GoalRow &row : rows)
        std::printf("%-30s %12s %12s %8s %10s  %s\n", qPrintable(row.figure), qPrintable(row.service),
            qPrintable(row.baseline), qPrintable(row.ratio), qPrintable(row.goal), row.met ? "PASS" : "MISS");
}

bool parseOptions(const QCoreApplication &app, Options &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times the console's poll exchange (greeting, ALLDEVINFO, ALLVOLINFO, ALLSMARTINFO, "
                       "GETSCANSCHED, GSTATSCAN, DIS) against the service, beside a loopback baseline server, "
                       "and checks the service's resident memory over many exchanges."));
    parser.addHelpOption();
    const QCommandLineOption machine(QStringLiteral("machine"),
        QStringLiteral("Simulated machine file (default: a machine without drives)."), QStringLiteral("path"));
    const QCommandLineOption service(QStringLiteral("service"),
        QStringLiteral("Service binary (default: TarnwatchService beside this program)."), QStringLiteral("path"));
    const QCommandLineOption port(QStringLiteral("port"),
        QStringLiteral("Use the service already listening on this port instead."), QStringLiteral("port"));
    const QCommandLineOption pid(QStringLiteral("pid"),
        QStringLiteral("With --port: the service's process id (default: looked up)."), QStringLiteral("pid"));
    const QCommandLineOption exchanges(QStringLiteral("exchanges"),
        QStringLiteral("Sequential exchanges per target (default 2000)."), QStringLiteral("n"));
    const QCommandLineOption clients(QStringLiteral("clients"),
        QStringLiteral("Simultaneous clients per round (default 500)."), QStringLiteral("n"));
    const QCommandLineOption rounds(QStringLiteral("rounds"),
        QStringLiteral("Rounds of simultaneous clients per target (default 3)."), QStringLiteral("n"));
    const QCommandLineOption memoryExchanges(QStringLiteral("memory-exchanges"),
        QStringLiteral("Exchanges between the two memory readings (default 100000; 0 skips)."), QStringLiteral("n"));
    const QCommandLineOption memoryClients(QStringLiteral("memory-clients"),
        QStringLiteral("Exchanges kept open at once in the memory run (default 20)."), QStringLiteral("n"));
    const QCommandLineOption backlog(QStringLiteral("baseline-backlog"),
        QStringLiteral("Listen backlog of the baseline server (default: the system's maximum)."), QStringLiteral("n"));
    const QCommandLineOption placement(QStringLiteral("placement"),
        QStringLiteral("same: client, baseline and service on one CPU (default); split: the client on one CPU, "
                       "both servers on another; free: wherever the scheduler puts them."),
        QStringLiteral("same|split|free"));
    const QCommandLineOption timeout(QStringLiteral("timeout-ms"),
        QStringLiteral("Time allowed for one exchange (default 10000, the console's own time-out)."),
        QStringLiteral("ms"));
    parser.addOptions({ machine, service, port, pid, exchanges, clients, rounds, memoryExchanges, memoryClients,
        backlog, placement, timeout });
    parser.process(app);

    options.machinePath = parser.value(machine);
    options.servicePath = parser.isSet(service)
        ? parser.value(service)
        : QCoreApplication::applicationDirPath() + QStringLiteral("/TarnwatchService");
    bool valid = true;
    auto number = [&parser, &valid](const QCommandLineOption &option, long long fallback, long long minimum) {
        if (!parser.isSet(option))
            return fallback;
        bool ok = false;
        const long long value = parser.value(option).toLongLong(&ok);
        if (!ok || value < minimum) {
            std::fprintf(
                stderr, "--%s: expected a number of at least %lld\n", qPrintable(option.names().first()), minimum);
            valid = false;
        }
        return value;
    };
    options.port = static_cast<quint16>(number(port, 0, 1));
    options.pid = number(pid, 0, 1);
    options.exchanges = static_cast<int>(number(exchanges, options.exchanges, 1));
    options.clients = static_cast<int>(number(clients, options.clients, 1));
    options.rounds = static_cast<int>(number(rounds, options.rounds, 1));
    options.memoryExchanges = static_cast<int>(number(memoryExchanges, options.memoryExchanges, 0));
    options.memoryClients = static_cast<int>(number(memoryClients, options.memoryClients, 1));
    options.baselineBacklog = static_cast<int>(number(backlog, options.baselineBacklog, 1));
    options.timeoutMs = static_cast<int>(number(timeout, options.timeoutMs, 100));
    const QString placementName = parser.value(placement);
    if (placementName == QLatin1String("split")) {
        options.placement = Placement::Split;
    } else if (placementName == QLatin1String("free")) {
        options.placement = Placement::Free;
    } else if (!placementName.isEmpty() && placementName != QLatin1String("same")) {
        std::fprintf(stderr, "--placement: expected same, split or free\n");
        valid = false;
    }
    if (!options.machinePath.isEmpty()) {
        if (!QFileInfo::exists(options.machinePath)) {
            std::fprintf(stderr, "--machine: no such file: %s\n", qPrintable(options.machinePath));
            valid = false;
        }
        options.machinePath = QFileInfo(options.machinePath).absoluteFilePath();
    }
    return valid;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parseOptions(app, options))
        return 2;
    signal(SIGPIPE, SIG_IGN);
    // 500 clients need 500 descriptors here and as many in the service, which inherits the limit.
    raiseFileLimit();
    seedScrambler(static_cast<unsigned int>(QDateTime::currentMSecsSinceEpoch()));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const std::vector<int> cpus = allowedCpus();
    const bool pinned = options.placement != Placement::Free && !cpus.empty();
    const int serverCpu = pinned ? cpus.front() : -1;
    const int clientCpu = !pinned ? -1 : options.placement == Placement::Split && cpus.size() > 1 ? cpus[1] : serverCpu;
    if (pinned)
        pinTo(serverCpu); // the service and the baseline server inherit it

    ServiceUnderTest service;
    quint16 port = options.port;
    qint64 pid = options.pid;
    if (port == 0) {
        if (!QFileInfo(options.servicePath).isExecutable()) {
            std::fprintf(stderr, "no service binary at %s (use --service)\n", qPrintable(options.servicePath));
            return 2;
        }
        if (options.machinePath.isEmpty())
            options.machinePath = service.emptyMachinePath();
        port = freeLoopbackPort();
        if (!service.start(options.servicePath, options.machinePath, port)) {
            std::fprintf(stderr, "the service did not start\n");
            return 1;
        }
        pid = service.pid();
    } else if (pid == 0) {
        pid = listeningProcess(port);
    }
    const bool started = options.port == 0;
    std::printf("service: %s, port %u, pid %lld; machine: %s\n",
        started ? qPrintable(options.servicePath) : "already running", port, static_cast<long long>(pid),
        started ? qPrintable(options.machinePath) : "(the running service's)");
    std::printf("descriptor limit: %ld\n", fileLimit());
    if (pinned)
        std::printf("placement: client on CPU %d, baseline server%s on CPU %d\n", clientCpu,
            started ? " and service" : " (the running service is not pinned)", serverCpu);
    else
        std::printf("placement: free\n");

    QElapsedTimer detection;
    detection.start();
    const QString notReady = waitUntilReady(port, started ? &service.process() : nullptr, 120000);
    if (!notReady.isEmpty()) {
        std::fprintf(stderr, "the service is not ready: %s\n%s", qPrintable(notReady), qPrintable(service.log()));
        service.stop();
        return 1;
    }
    std::printf("ready after %.1f s\n", detection.elapsed() / 1000.0);
    QThread::msleep(1000); // let the end of detection settle before the memory reading
    const long restKb = pid ? residentKb(pid) : -1;

    std::vector<std::string> lines;
    const QString recordError = recordExchange(port, lines);
    if (!recordError.isEmpty()) {
        std::fprintf(stderr, "the poll exchange failed: %s\n", qPrintable(recordError));
        service.stop();
        return 1;
    }
    size_t bytes = 0;
    for (const std::string &line : lines)
        bytes += line.size();
    std::printf("one exchange carries %zu reply bytes (greeting %zu, ALLSMARTINFO %zu)\n", bytes, lines[0].size(),
        lines[3].size());

    BaselineServer baseline(lines, options.baselineBacklog);
    if (!baseline.start()) {
        std::fprintf(stderr, "the baseline server did not start\n");
        service.stop();
        return 1;
    }
    if (pinned)
        pinTo(clientCpu);
    ExchangeDriver toService(port, options.timeoutMs);
    ExchangeDriver toBaseline(baseline.port(), options.timeoutMs);
    toService.run(50, 1);
    toBaseline.run(50, 1);

    // Alternate batches so that load from elsewhere on the machine falls on both targets alike.
    std::printf("sequential: %d exchanges per target...\n", options.exchanges);
    RunResult serviceSequential;
    RunResult baselineSequential;
    for (int done = 0; done < options.exchanges;) {
        const int batch = std::min(100, options.exchanges - done);
        merge(serviceSequential, toService.run(batch, 1));
        merge(baselineSequential, toBaseline.run(batch, 1));
        done += batch;
    }

    // Memory: a long run at modest concurrency, read in steps so that a steady climb (a leak)
    // shows apart from a one-off rise (heap warm-up).
    RunResult memoryRun;
    double serviceCpuPerExchange = -1;
    long afterKb = -1;
    if (options.memoryExchanges > 0) {
        std::printf("memory: %d exchanges, %d at a time; VmRSS kB:", options.memoryExchanges, options.memoryClients);
        const double cpuBefore = pid ? cpuMicros(pid) : -1;
        const int steps = std::min(10, options.memoryExchanges);
        for (int step = 0; step < steps; ++step) {
            const int share = options.memoryExchanges / steps + (step < options.memoryExchanges % steps ? 1 : 0);
            merge(memoryRun, toService.run(share, options.memoryClients));
            std::printf(" %ld", pid ? residentKb(pid) : -1);
        }
        std::printf("\n");
        const double cpuAfter = pid ? cpuMicros(pid) : -1;
        if (cpuBefore >= 0 && cpuAfter >= 0)
            serviceCpuPerExchange = (cpuAfter - cpuBefore) / options.memoryExchanges;
        QThread::msleep(1000); // closed sockets are deleted later by the service's event loop
        afterKb = pid ? residentKb(pid) : -1;
    }

    std::printf("concurrent: %d rounds of %d simultaneous exchanges per target...\n", options.rounds, options.clients);
    RunResult serviceConcurrent;
    RunResult baselineConcurrent;
    for (int round = 0; round < options.rounds; ++round) {
        if (round % 2 == 0) {
            merge(serviceConcurrent, toService.run(options.clients, options.clients));
            merge(baselineConcurrent, toBaseline.run(options.clients, options.clients));
        } else {
            merge(baselineConcurrent, toBaseline.run(options.clients, options.clients));
            merge(serviceConcurrent, toService.run(options.clients, options.clients));
        }
    }
    baseline.stop();
    QThread::msleep(1000);
    const long afterConcurrentKb = pid ? residentKb(pid) : -1;

    const double seqServiceMedian = percentile(serviceSequential.latenciesUs, 0.5);
    const double seqServiceP99 = percentile(serviceSequential.latenciesUs, 0.99);
    const double seqBaselineMedian = percentile(baselineSequential.latenciesUs, 0.5);
    const double seqBaselineP99 = percentile(baselineSequential.latenciesUs, 0.99);
    const double conServiceMedian = percentile(serviceConcurrent.latenciesUs, 0.5);
    const double conServiceP99 = percentile(serviceConcurrent.latenciesUs, 0.99);
    const double conBaselineMedian = percentile(baselineConcurrent.latenciesUs, 0.5);
    const double conBaselineP99 = percentile(baselineConcurrent.latenciesUs, 0.99);

    std::printf("\nsequential  service: median %s, p99 %s, %d errors; baseline: median %s, p99 %s, %d errors\n",
        qPrintable(formatMicros(seqServiceMedian)), qPrintable(formatMicros(seqServiceP99)), serviceSequential.errors,
        qPrintable(formatMicros(seqBaselineMedian)), qPrintable(formatMicros(seqBaselineP99)),
        baselineSequential.errors);
    std::printf("concurrent  service: median %s, p99 %s, max %s, %d errors; baseline: median %s, p99 %s, %d errors\n",
        qPrintable(formatMicros(conServiceMedian)), qPrintable(formatMicros(conServiceP99)),
        qPrintable(formatMicros(percentile(serviceConcurrent.latenciesUs, 1.0))), serviceConcurrent.errors,
        qPrintable(formatMicros(conBaselineMedian)), qPrintable(formatMicros(conBaselineP99)),
        baselineConcurrent.errors);
    printErrors("service sequential", serviceSequential);
    printErrors("service concurrent", serviceConcurrent);
    printErrors("baseline sequential", baselineSequential);
    printErrors("baseline concurrent", baselineConcurrent);
    if (options.memoryExchanges > 0 && memoryRun.wallSeconds > 0) {
        std::printf("memory run  %d exchanges in %.1f s (%.0f per second), median %s, p99 %s, %d errors",
            options.memoryExchanges, memoryRun.wallSeconds, memoryRun.latenciesUs.size() / memoryRun.wallSeconds,
            qPrintable(formatMicros(percentile(memoryRun.latenciesUs, 0.5))),
            qPrintable(formatMicros(percentile(memoryRun.latenciesUs, 0.99))), memoryRun.errors);
        if (serviceCpuPerExchange >= 0)
            std::printf(", service CPU %.0f us per exchange", serviceCpuPerExchange);
        std::printf("\n");
        printErrors("service memory run", memoryRun);
    }
    std::printf("service VmRSS  at rest %ld kB, after the sequential and memory runs %ld kB (%+ld kB), after the "
                "%d-client rounds %ld kB\n",
        restKb, afterKb, afterKb - restKb, options.clients, afterConcurrentKb);

    std::vector<GoalRow> rows;
    rows.push_back(latencyRow(QStringLiteral("sequential median"), seqServiceMedian, seqBaselineMedian));
    rows.push_back(latencyRow(QStringLiteral("sequential p99"), seqServiceP99, seqBaselineP99));
    rows.push_back(
        latencyRow(QStringLiteral("%1 clients median").arg(options.clients), conServiceMedian, conBaselineMedian));
    rows.push_back(latencyRow(QStringLiteral("%1 clients p99").arg(options.clients), conServiceP99, conBaselineP99));
    const int serviceErrors = serviceSequential.errors + serviceConcurrent.errors + memoryRun.errors;
    rows.push_back({ QStringLiteral("errors (all service runs)"), QString::number(serviceErrors),
        QString::number(baselineSequential.errors + baselineConcurrent.errors), QString(), QStringLiteral("0"),
        serviceErrors == 0 });
    if (options.memoryExchanges > 0 && restKb > 0 && afterKb > 0) {
        const long growthKb = afterKb - restKb;
        // Counted from the reading at rest: the recording, the warm-up, the sequential and memory runs.
        const int exchangesSinceRest = 1 + 50 + options.exchanges + options.memoryExchanges;
        rows.push_back({ QStringLiteral("VmRSS growth, %1 exchanges").arg(exchangesSinceRest),
            QStringLiteral("%1 kB").arg(growthKb), QString(), QString(), QStringLiteral("<= %1 kB").arg(MemoryNoiseKb),
            growthKb <= MemoryNoiseKb });
    }
    printTable(rows);

    if (started) {
        const bool survived = service.process().state() == QProcess::Running && !service.process().waitForFinished(0);
        service.stop();
        if (!survived)
            std::printf("\nthe service ended during the run:\n%s\n", qPrintable(service.log()));
    }
    return 0;
}
