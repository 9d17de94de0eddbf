// The console's poll exchange as the benchmark sends it: the requests, how each reply begins, and
// the loopback address every target listens on.
#pragma once

#include <QtGlobal>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>

using Clock = std::chrono::steady_clock;

// One console poll: the requests in the order the console sends them, and how each reply begins.
constexpr int RequestCount = 6;
constexpr const char *PollRequests[RequestCount]
    = { "ALLDEVINFO", "ALLVOLINFO", "ALLSMARTINFO", "GETSCANSCHED", "GSTATSCAN", "DIS" };
constexpr const char *ReplyPrefixes[RequestCount]
    = { "ALLDEVINFO_OK]![", "ALLVOLINFO_OK]![", "ALLSMARTINFO_OK]![", "SCANSCHED", "STATSCAN]![", "DISCONNECTED" };
constexpr const char *GreetingPrefix = "VER]![";

inline sockaddr_in loopbackAddress(quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}
