// The poll-exchange benchmark's load generator: exchanges under one epoll loop, checked and timed.
#include "load_generator.h"

#include "common/scramble.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

// Latencies are appended and wall times added, so merged runs report the sum of their times, not
// the span across them.
void merge(RunResult &into, const RunResult &run)
{
    into.latenciesUs.insert(into.latenciesUs.end(), run.latenciesUs.begin(), run.latenciesUs.end());
    into.errors += run.errors;
    for (const auto &kind : run.errorKinds)
        into.errorKinds[kind.first] += kind.second;
    // Summed run by run, so a merge of three rounds reports the time of the three together.
    into.wallSeconds += run.wallSeconds;
}

// Builds 100 scrambled forms of each request, one per start step; processLines picks one of them
// at random for each request it sends.
ExchangeDriver::ExchangeDriver(quint16 port, int timeoutMs)
    : m_port(port)
    , m_timeoutMs(timeoutMs)
{
    // Every start step of every request, scrambled once, as the console would send them.
    for (int request = 0; request < RequestCount; ++request)
        for (int step = 0; step < 100; ++step)
            m_requests[request].push_back(
                scrambleTextWithStep(QString::fromLatin1(PollRequests[request]), step).toStdString() + '\n');
}

// m_result points at the local result only while run is executing; endExchange writes every
// latency and error through it.
RunResult ExchangeDriver::run(int total, int inFlight)
{
    RunResult result;
    result.latenciesUs.reserve(static_cast<size_t>(total));
    m_result = &result;
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    // At least one slot and never more than total: total 3 with inFlight 500 opens 3 connections,
    // and total 0 still makes one slot, in which startExchange starts nothing.
    m_slots.assign(static_cast<size_t>(std::max(1, std::min(inFlight, total))), Connection());
    m_started = 0;
    m_open = 0;
    const Clock::time_point begin = Clock::now();
    // Each slot starts its first exchange; a slot whose socket or connect fails at once goes
    // straight on to the next exchange.
    for (size_t slot = 0; slot < m_slots.size(); ++slot)
        startExchange(slot, total);
    // One event per slot is enough, since each slot holds at most one descriptor.
    std::vector<epoll_event> events(m_slots.size());
    Clock::time_point lastSweep = Clock::now();
    // A finished slot starts a new exchange while fewer than total have started, so m_open reaches
    // 0 only after all total exchanges have started and ended.
    while (m_open > 0) {
        // The 50 ms wait lets time-outs be swept even when no event arrives.
        const int ready = epoll_wait(m_epoll, events.data(), static_cast<int>(events.size()), 50);
        for (int i = 0; i < ready; ++i)
            handleEvent(events[static_cast<size_t>(i)].data.u32, events[static_cast<size_t>(i)].events, total);
        // Sweeps at most every 50 ms rather than after each batch, so the scan over all slots
        // stays off the busy path.
        if (Clock::now() - lastSweep > std::chrono::milliseconds(50)) {
            lastSweep = Clock::now();
            sweepTimeouts(total);
        }
    }
    // Measured from before the first connect to after the last exchange ended.
    result.wallSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
    close(m_epoll);
    m_result = nullptr;
    return result;
}

void ExchangeDriver::startExchange(size_t slot, int total)
{
    // Loops so that a socket or connect failure counts as one failed exchange and the slot tries
    // the next; once total have started it returns leaving the slot empty (fd -1).
    while (m_started < total) {
        ++m_started;
        Connection &connection = m_slots[slot];
        connection = Connection();
        connection.started = Clock::now();
        connection.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (connection.fd < 0) {
            // wasOpen is false because m_open was not yet raised for this exchange.
            endExchange(slot, std::string("socket: ") + strerror(errno), false);
            continue;
        }
        const sockaddr_in address = loopbackAddress(m_port);
        // A non-blocking connect normally fails with EINPROGRESS; its outcome is reported later as
        // writability and read from SO_ERROR in handleEvent.
        if (connect(connection.fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0
            && errno != EINPROGRESS) {
            endExchange(slot, std::string("connect: ") + strerror(errno), false);
            continue;
        }
        epoll_event event {};
        // EPOLLOUT is watched until connected because a non-blocking connect reports completion as
        // writable.
        event.events = EPOLLIN | EPOLLOUT;
        // The event carries the slot index, not the descriptor, so each event leads straight to
        // its connection.
        event.data.u32 = static_cast<uint32_t>(slot);
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, connection.fd, &event);
        ++m_open;
        return;
    }
}

void ExchangeDriver::handleEvent(uint32_t slot, uint32_t events, int total)
{
    Connection &connection = m_slots[slot];
    // A slot left empty after all exchanges have started ignores any event that still reaches it.
    if (connection.fd < 0)
        return;
    if (!connection.connected) {
        int error = 0;
        socklen_t length = sizeof(error);
        // SO_ERROR yields the outcome of the non-blocking connect; 0 means it succeeded.
        getsockopt(connection.fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            finish(slot, std::string("connect: ") + strerror(error), total);
            return;
        }
        connection.connected = true;
        // Once connected, write interest is dropped until there is output: the client sends
        // nothing before the greeting.
        watch(slot, false);
    }
    if (events & EPOLLOUT) {
        if (!flush(slot)) {
            finish(slot, std::string("send: ") + strerror(errno), total);
            return;
        }
    }
    // HUP and ERR are passed to readAvailable too, whose recv then returns 0 or an error and so
    // ends the exchange.
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR))
        readAvailable(slot, total);
}

void ExchangeDriver::readAvailable(uint32_t slot, int total)
{
    Connection &connection = m_slots[slot];
    char chunk[65536];
    for (;;) {
        const ssize_t got = recv(connection.fd, chunk, sizeof(chunk), 0);
        if (got > 0) {
            connection.input.append(chunk, static_cast<size_t>(got));
            continue;
        }
        // Nothing more to read for now: the lines gathered so far are checked below.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The peer closed (or reset) the connection: right only after "DISCONNECTED".
        std::string problem;
        // Lines that came before the close are checked first, so a wrong line is reported rather
        // than the close. After that the close is judged by step: e.g. step 3 means the replies to
        // ALLDEVINFO and ALLVOLINFO came, so the message names PollRequests[2], ALLSMARTINFO.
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
        // A closed or failed socket always ends the exchange here, with an empty problem only when
        // all seven lines came and nothing followed.
        return;
    }
    std::string problem;
    // Checks the lines read so far; the exchange ends only if one of them is wrong, else it waits
    // for more.
    if (!processLines(slot, problem))
        finish(slot, problem, total);
}

bool ExchangeDriver::processLines(uint32_t slot, std::string &problem)
{
    Connection &connection = m_slots[slot];
    size_t end;
    // Stops after the seventh line (step 7); anything after DISCONNECTED stays in input and is
    // caught below.
    while (connection.step <= RequestCount && (end = connection.input.find('\n')) != std::string::npos) {
        // Each line must end in CR LF; end == 0 is a bare newline at the very start.
        if (end == 0 || connection.input[end - 1] != '\r') {
            problem = "line without CR LF";
            return false;
        }
        // end - 1 leaves out the CR; the erase then removes the text and its CR LF.
        const QString text = QString::fromLatin1(connection.input.data(), static_cast<int>(end - 1));
        connection.input.erase(0, end + 1);
        const QString clear = unscrambleText(text);
        // Step 0 checks the greeting; step n checks the reply to PollRequests[n - 1].
        const char *expected = connection.step == 0 ? GreetingPrefix : ReplyPrefixes[connection.step - 1];
        if (!clear.startsWith(QLatin1String(expected))) {
            problem = std::string("expected ") + expected + " got \"" + clear.left(24).toStdString() + "\"";
            return false;
        }
        // The greeting (step 0) triggers request 0, the reply to request 4 triggers request 5
        // (DIS), and DISCONNECTED triggers nothing.
        if (connection.step < RequestCount) {
            // m_stepPicker has a fixed seed, so the sequence of chosen forms is the same on every
            // run of the program.
            connection.output += m_requests[connection.step][m_stepPicker() % 100];
            if (!flush(slot)) {
                problem = std::string("send: ") + strerror(errno);
                return false;
            }
        }
        ++connection.step;
    }
    // Extra bytes that arrived together with DISCONNECTED fail the exchange even before the close
    // is seen.
    if (connection.step > RequestCount && !connection.input.empty()) {
        problem = "bytes after DISCONNECTED";
        return false;
    }
    return true;
}

bool ExchangeDriver::flush(uint32_t slot)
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
    // Before the connect completes the mask set in startExchange stays; afterwards EPOLLOUT is
    // requested only while output remains.
    if (connection.connected)
        watch(slot, !connection.output.empty());
    // EAGAIN is no failure: the rest is sent when EPOLLOUT fires.
    return true;
}

void ExchangeDriver::watch(uint32_t slot, bool forWriting)
{
    epoll_event event {};
    // EPOLL_CTL_MOD replaces the whole mask, so EPOLLIN is always included.
    event.events = EPOLLIN | (forWriting ? EPOLLOUT : 0u);
    event.data.u32 = slot;
    epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_slots[slot].fd, &event);
}

void ExchangeDriver::sweepTimeouts(int total)
{
    const Clock::time_point now = Clock::now();
    for (size_t slot = 0; slot < m_slots.size(); ++slot) {
        const Connection &connection = m_slots[slot];
        // An exchange's clock starts before its socket is made and covers the whole exchange, not
        // each step.
        if (connection.fd >= 0 && now - connection.started > std::chrono::milliseconds(m_timeoutMs)) {
            // Names the stage awaited: e.g. step 7 gives "close", step 1 "reply to ALLDEVINFO".
            const std::string where = !connection.connected ? "connect"
                : connection.step == 0                      ? "greeting"
                : connection.step <= RequestCount ? std::string("reply to ") + PollRequests[connection.step - 1]
                                                  : "close";
            finish(static_cast<uint32_t>(slot), "time-out waiting for " + where, total);
        }
    }
}

// Ending first frees the slot, so startExchange can reuse it for the next exchange.
void ExchangeDriver::finish(uint32_t slot, const std::string &problem, int total)
{
    endExchange(slot, problem, true);
    startExchange(slot, total);
}

void ExchangeDriver::endExchange(size_t slot, const std::string &problem, bool wasOpen)
{
    Connection &connection = m_slots[slot];
    // Only successful exchanges add a latency, in microseconds since just before the socket was
    // made; failures are counted by their text, so different errno messages count as different
    // kinds.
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
    // Only exchanges that reached the epoll set were counted in m_open.
    if (wasOpen)
        --m_open;
}
