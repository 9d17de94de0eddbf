/*
 * Implements the service's Unix-domain control channel: the listener probes its path so a live
 * service is never displaced, binds a stream socket, and accepts controllers while also polling a
 * wake pipe so another thread can end a blocked accept. Each connection carries one decimal code
 * line from the controller (readControlCode) and one state line back (answerControl), which then
 * closes it; sendControlCode is the controller's side of the same exchange. open must succeed
 * before acceptController does anything, and close, also run by the destructor, releases the
 * socket, its file and the pipe.
 */
#include "platform/control_socket.h"

#include "platform/environment.h"
#include "platform/run_directory.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool socketAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray file = QFile::encodeName(path);
    // sun_path must also hold the terminating zero, so a path as long as the array is refused;
    // with Linux's 108-byte sun_path, at most 107 bytes fit.
    if (file.size() >= static_cast<int>(sizeof address.sun_path))
        return false;
    // Zeroing the whole address first supplies the terminating zero after the copied bytes.
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    return true;
}

// Connects to `path`; the descriptor, or -1 with errno set.
int connectTo(const QString &path)
{
    sockaddr_un address {};
    if (!socketAddress(path, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // close may overwrite errno, and callers build their message from it, so it is saved and
        // restored.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Reads one line of at most 15 characters within `timeoutMs`; empty on time-out or error.
QByteArray readLine(int fd, int timeoutMs)
{
    QByteArray line;
    // A line still without a feed after 16 bytes yields an empty result, so an overlong answer
    // counts as no answer; "12\n" gives "12".
    while (line.size() < 16) {
        pollfd wait { fd, POLLIN, 0 };
        // The time-out applies to each byte separately, so a slow sender can stretch the whole
        // read past timeoutMs.
        if (::poll(&wait, 1, timeoutMs) <= 0)
            return {};
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        // End of stream or a read error returns whatever arrived without a line feed, so "7"
        // followed by a close still reads as "7".
        if (got <= 0)
            return line.isEmpty() ? QByteArray() : line;
        if (byte == '\n')
            return line;
        line += byte;
    }
    return {};
}

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE; on an error the rest
        // is dropped silently.
        const ssize_t written = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (written <= 0)
            return;
        done += written;
    }
}

} // namespace

QString controlSocketPath()
{
    return runDirectory() + QStringLiteral("tarnwatch.ctl");
}

ControlSocketListener::~ControlSocketListener()
{
    close();
}

bool ControlSocketListener::open(const QString &path, QString &error)
{
    sockaddr_un address {};
    if (!socketAddress(path, address)) {
        error = QStringLiteral("the path %1 is too long for a socket").arg(path);
        return false;
    }
    // A successful connect means a running service owns the path, so its socket file must not be
    // removed.
    const int probe = connectTo(path);
    if (probe >= 0) {
        ::close(probe);
        error = QStringLiteral("another service answers on %1").arg(path);
        return false;
    }
    // Reached only when nobody answered, so the file is a leftover that would make bind fail.
    QFile::remove(path); // a socket left by a service that ended without cleaning up
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The chain stops at the first failing call, so errno names that call; close() then releases
    // whatever was created.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 8) != 0 || ::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        error = systemErrorText(errno);
        close();
        return false;
    }
    m_path = path;
    restrictSocketAccess(path, SocketAccess::OwnerOnly);
    return true;
}

int ControlSocketListener::acceptController()
{
    if (m_listener < 0)
        return -1;
    for (;;) {
        pollfd waits[2] = { { m_listener, POLLIN, 0 }, { m_wakePipe[0], POLLIN, 0 } };
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // The wake byte is never drained, so after one wake() every later call returns -1 at once.
        if (waits[1].revents != 0)
            return -1;
        const int controller = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (controller >= 0)
            return controller;
        // An interrupted call, a controller that left before being accepted, or a spurious wake-up
        // retries; other errors end the wait.
        if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
            return -1;
    }
}

void ControlSocketListener::wake()
{
    if (m_wakePipe[1] >= 0) {
        const char byte = 1;
        const ssize_t written = ::write(m_wakePipe[1], &byte, 1);
        (void)written; // one byte in an empty pipe; a full pipe wakes the reader anyway
    }
}

void ControlSocketListener::close()
{
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
        // m_path is set only after a successful open, so only then is the file removed.
        if (!m_path.isEmpty())
            QFile::remove(m_path);
    }
    for (int &fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    m_path.clear();
}

int readControlCode(int controller, int timeoutMs)
{
    // trimmed drops spaces and a carriage return; empty or non-decimal text fails toInt and gives
    // -1, as does a controller sending "-1".
    const QByteArray line = readLine(controller, timeoutMs).trimmed();
    bool ok = false;
    const int code = line.toInt(&ok);
    return ok ? code : -1;
}

void answerControl(int controller, int state)
{
    writeAll(controller, QByteArray::number(state) + '\n');
    ::close(controller);
}

int sendControlCode(const QString &path, int code, QString &error, int timeoutMs)
{
    const int fd = connectTo(path);
    if (fd < 0) {
        error = systemErrorText(errno);
        return -1;
    }
    // A failed write is not checked here; it surfaces as an empty reply and the "no answer" error.
    writeAll(fd, QByteArray::number(code) + '\n');
    const QByteArray line = readLine(fd, timeoutMs).trimmed();
    ::close(fd);
    bool ok = false;
    const int state = line.toInt(&ok);
    if (!ok) {
        error = QStringLiteral("the service gave no answer");
        return -1;
    }
    return state;
}
