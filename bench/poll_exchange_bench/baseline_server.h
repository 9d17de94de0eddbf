// The baseline: a trivial loopback server in a child process (so that, like the service, it is
// another process to switch to) that does no work per line. It sends the recorded greeting on
// connect, answers each request line with the next recorded reply, and closes after the sixth, so
// the bytes and round trips match a real poll exactly.
#pragma once

#include <QtGlobal>

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class BaselineServer {
public:
    // `lines`: the greeting, then the six replies, each as it came over the wire.
    BaselineServer(std::vector<std::string> lines, int backlog);
    ~BaselineServer() { stop(); }

    // Listens on a free loopback port and forks the child that serves it.
    bool start();
    // Tells the child to stop and waits for it.
    void stop();

    quint16 port() const { return m_port; }

private:
    struct Peer {
        int repliesQueued = 0;
        std::string output;
    };

    void serve();
    // Reads what the peer sent and queues one reply per complete line; false to close.
    bool answer(int epoll, int fd, Peer &peer);
    // Sends what is queued; after the last reply has gone the connection is closed, as the
    // service closes it after "DISCONNECTED". False to close.
    bool flush(int epoll, int fd, Peer &peer);
    static void drop(int fd, std::map<int, Peer> &peers);

    std::vector<std::string> m_lines;
    int m_backlog;
    int m_listener = -1;
    int m_wake = -1; // in the child: readable when the parent wants it to stop
    int m_stop = -1; // in the parent
    pid_t m_process = 0;
    quint16 m_port = 0;
};
