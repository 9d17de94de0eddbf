// Blocking poll exchanges for the poll-exchange benchmark: readiness and the recorded reply lines.
#include "exchange_recording.h"

#include "common/scramble.h"
#include "exchange_protocol.h"

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Returns one line with its newline (and any CR before it) and keeps whatever followed in buffer,
// so replies that came in the same recv are found by the next call.
bool readRawLine(int fd, std::string &buffer, std::string &line, int timeoutMs)
{
    // One deadline covers the whole line, not each read: every poll waits only for the time left.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t end = buffer.find('\n');
        if (end != std::string::npos) {
            line = buffer.substr(0, end + 1);
            buffer.erase(0, end + 1);
            return true;
        }
        // E.g. timeoutMs 5000 with 4200 ms already spent lets poll wait at most 800 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd waiting { fd, POLLIN, 0 };
        // poll returns 0 on time-out and -1 on error; both fail the read.
        if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) <= 0)
            return false;
        char chunk[65536];
        const ssize_t got = recv(fd, chunk, sizeof(chunk), 0);
        // 0 is the peer closing before a full line arrived; negative is an error.
        if (got <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(got));
    }
}

QString clearText(const std::string &rawLine)
{
    // The line ending is removed so only the text is unscrambled.
    std::string trimmed = rawLine;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r'))
        trimmed.pop_back();
    // Latin-1 turns each byte into exactly one character.
    return unscrambleText(QString::fromLatin1(trimmed.data(), static_cast<int>(trimmed.size())));
}

} // namespace

QString recordExchange(quint16 port, std::vector<std::string> &lines)
{
    // Cleared first, so after a failure lines holds only the lines received correctly in this call
    // before the error.
    lines.clear();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopbackAddress(port);
    // The socket is blocking; reads are still bounded by readRawLine's deadline of 5000 ms.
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
    // Lines are kept raw, scrambled and with their line endings, because the baseline server plays
    // back these exact bytes.
    if (error.isEmpty())
        lines.push_back(line);
    // Requests go in the console's order, each scrambled and ended with a newline; the loop stops
    // at the first error.
    for (int i = 0; error.isEmpty() && i < RequestCount; ++i) {
        const QByteArray request = scrambleText(QString::fromLatin1(PollRequests[i])).toLatin1() + '\n';
        send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
        // buffer carries over between calls, so a reply that arrived together with the previous
        // one is found without another read.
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

QString waitUntilReady(quint16 port, QProcess *service, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QString problem;
    // Retries every 100 ms until timeoutMs is used up; problem keeps the latest reason, which is
    // returned on time-out.
    while (clock.elapsed() < timeoutMs) {
        // Without an event loop only a wait notices that the process has ended.
        if (service && (service->state() == QProcess::NotRunning || service->waitForFinished(0)))
            return QStringLiteral("the service ended");
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopbackAddress(port);
        std::string buffer;
        std::string line;
        // A refused connect is final only without a service of our own, since one given by port
        // must already listen; our own service may still be starting.
        if (connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
            problem = QStringLiteral("nothing listens on port %1").arg(port);
            if (!service) {
                close(fd);
                return problem;
            }
        } else if (!readRawLine(fd, buffer, line, 2000)) {
            // Connected, but no full line within 2000 ms.
            problem = QStringLiteral("no greeting");
        } else if (!clearText(line).startsWith(QLatin1String(GreetingPrefix))) {
            // A greeting with another prefix is not the full version record yet, so the loop tries
            // again.
            problem = QStringLiteral("greeted with \"%1\"").arg(clearText(line).left(40));
        } else {
            close(fd);
            // An empty string means ready.
            return QString();
        }
        close(fd);
        QThread::msleep(100);
    }
    return problem;
}
