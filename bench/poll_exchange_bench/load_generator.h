// The load generator: many console poll exchanges at once on non-blocking sockets under one epoll
// loop, each checked line by line and timed from the connect call to the close.
#pragma once

#include "exchange_protocol.h"

#include <QtGlobal>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

struct RunResult {
    std::vector<double> latenciesUs;
    int errors = 0;
    std::map<std::string, int> errorKinds;
    double wallSeconds = 0;
};

// Adds the exchanges, errors and time of `run` to `into`.
void merge(RunResult &into, const RunResult &run);

class ExchangeDriver {
public:
    ExchangeDriver(quint16 port, int timeoutMs);

    // Runs `total` exchanges with `inFlight` open at once; each finished one is replaced by a new
    // one until `total` have started. inFlight == total is one round of simultaneous exchanges.
    RunResult run(int total, int inFlight);

private:
    struct Connection {
        int fd = -1;
        bool connected = false;
        int step = 0; // 0: greeting awaited; 1 to 6: reply to request step-1 awaited; 7: close awaited
        std::string input;
        std::string output;
        Clock::time_point started;
    };

    void startExchange(size_t slot, int total);
    void handleEvent(uint32_t slot, uint32_t events, int total);
    void readAvailable(uint32_t slot, int total);
    // Checks every complete line and sends the next request; false with `problem` set on a wrong line.
    bool processLines(uint32_t slot, std::string &problem);
    bool flush(uint32_t slot);
    void watch(uint32_t slot, bool forWriting);
    void sweepTimeouts(int total);
    // Ends the exchange in `slot` (an empty problem means success) and starts the next one.
    void finish(uint32_t slot, const std::string &problem, int total);
    void endExchange(size_t slot, const std::string &problem, bool wasOpen);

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
