// The poll-exchange benchmark's baseline server: recorded replies played back by a forked child.
#include "baseline_server.h"

#include "exchange_protocol.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Takes the recorded lines by move; no socket or process exists until start is called.
BaselineServer::BaselineServer(std::vector<std::string> lines, int backlog)
    : m_lines(std::move(lines))
    , m_backlog(backlog)
{
}

bool BaselineServer::start()
{
    // The listener is non-blocking so the child's accept loop can take every queued connection and
    // stop at EAGAIN instead of blocking inside the epoll loop.
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // Port 0 lets the kernel choose a free port; getsockname below reads which one, and m_port
    // keeps it in host order for port().
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof(address);
    if (bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0
        || listen(m_listener, m_backlog) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    int stopPipe[2];
    // The pipe is how stop reaches the child: the parent keeps the write end, and closing it makes
    // the read end readable (end of file) in the child, which serve takes as the signal to leave
    // its loop.
    if (pipe2(stopPipe, O_CLOEXEC) != 0)
        return false;
    m_process = fork();
    if (m_process < 0)
        return false;
    // fork returned 0, so this is the child, working on its own copies of the listener, the lines
    // and the pipe's read end.
    if (m_process == 0) {
        // The child serves until the parent closes its end of the pipe, or dies.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(stopPipe[1]);
        m_wake = stopPipe[0];
        serve();
        // _exit keeps the child from running exit handlers and destructors for the state it copied
        // from the parent.
        _exit(0);
    }
    // Only the child accepts on the listener; the parent drops its copy while the child's keeps
    // the port bound.
    close(stopPipe[0]);
    close(m_listener);
    m_listener = -1;
    m_stop = stopPipe[1];
    return true;
}

void BaselineServer::stop()
{
    // m_process is 0 before start and after stop, and negative if fork failed, so stop does
    // nothing then; a second call, as from the destructor, returns here.
    if (m_process <= 0)
        return;
    close(m_stop);
    // Reaps the child so it leaves no zombie.
    waitpid(m_process, nullptr, 0);
    m_process = 0;
}

void BaselineServer::serve()
{
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = m_listener;
    epoll_ctl(epoll, EPOLL_CTL_ADD, m_listener, &event);
    event.data.fd = m_wake;
    epoll_ctl(epoll, EPOLL_CTL_ADD, m_wake, &event);
    // Peers are keyed by descriptor; the kernel reuses numbers of closed descriptors, which is why
    // each accepted peer is reset below.
    std::map<int, Peer> peers;
    // At most 1024 ready descriptors per wait; any others are reported by the next call.
    std::vector<epoll_event> events(1024);
    bool running = true;
    while (running) {
        const int ready = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), -1);
        for (int i = 0; i < ready; ++i) {
            const int fd = events[static_cast<size_t>(i)].data.fd;
            // The wake descriptor is readable once the parent has closed its end; the loop ends
            // after this batch of events.
            if (fd == m_wake) {
                running = false;
            } else if (fd == m_listener) {
                int client;
                // Accepts until EAGAIN, since one readiness report can stand for many queued
                // connections.
                while ((client = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                    Peer &peer = peers[client];
                    peer = Peer();
                    // The first recorded line is the greeting, queued before any request arrives.
                    peer.output = m_lines.front();
                    epoll_event clientEvent {};
                    clientEvent.events = EPOLLIN;
                    clientEvent.data.fd = client;
                    epoll_ctl(epoll, EPOLL_CTL_ADD, client, &clientEvent);
                    // Sends the greeting at once; flush returns false when sending fails.
                    if (!flush(epoll, client, peer))
                        drop(client, peers);
                }
            } else if (!answer(epoll, fd, peers[fd])) {
                // Any other descriptor is a client; answer returns false when the peer closed, on
                // an error, or once the sixth reply has gone, and the connection is then closed
                // and forgotten.
                drop(fd, peers);
            }
        }
    }
    // Connections still open when the stop signal comes are closed before the child exits.
    for (const auto &peer : peers)
        close(peer.first);
    close(epoll);
}

bool BaselineServer::answer(int epoll, int fd, Peer &peer)
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = recv(fd, chunk, sizeof(chunk), 0);
        // 0 is the peer's orderly close; any error other than "would block" also ends the
        // connection.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        if (got < 0)
            break;
        // Only newline bytes are counted, so a request split over two reads counts once, when its
        // newline arrives; the request text itself is not checked.
        const int lines = static_cast<int>(std::count(chunk, chunk + got, '\n'));
        // m_lines[0] is the greeting, so reply n (from 0) is m_lines[1 + n]; e.g. after two
        // requests repliesQueued is 2 and the third newline queues m_lines[3]. Newlines beyond the
        // sixth queue nothing.
        for (int i = 0; i < lines && peer.repliesQueued < RequestCount; ++i)
            peer.output += m_lines[static_cast<size_t>(1 + peer.repliesQueued++)];
    }
    return flush(epoll, fd, peer);
}

bool BaselineServer::flush(int epoll, int fd, Peer &peer)
{
    while (!peer.output.empty()) {
        const ssize_t sent = send(fd, peer.output.data(), peer.output.size(), MSG_NOSIGNAL);
        // On failure send returns -1 and errno is examined after the loop.
        if (sent < 0)
            break;
        peer.output.erase(0, static_cast<size_t>(sent));
    }
    // Output left over with EAGAIN means the socket buffer is full and the rest waits for
    // EPOLLOUT; any other error closes.
    if (!peer.output.empty() && errno != EAGAIN && errno != EWOULDBLOCK)
        return false;
    // All six replies queued and everything sent: the exchange is complete and the caller closes
    // the connection.
    if (peer.output.empty() && peer.repliesQueued == RequestCount)
        return false;
    epoll_event event {};
    // EPOLLOUT is requested only while output waits; when it fires, serve calls answer, whose recv
    // sees EAGAIN and then flushes the rest.
    event.events = EPOLLIN | (peer.output.empty() ? 0u : EPOLLOUT);
    event.data.fd = fd;
    epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &event);
    return true;
}

void BaselineServer::drop(int fd, std::map<int, Peer> &peers)
{
    // Closing the descriptor also removes it from the epoll set.
    close(fd);
    peers.erase(fd);
}
