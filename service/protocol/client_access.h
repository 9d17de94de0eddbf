// Who may use the TCP port: the allow-list of addresses and networks, and whether TCP clients may change the service.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QPair>
#include <QStringList>
#include <QVector>

class AlertNotifier;

// Addresses and CIDR networks, IPv4 and IPv6. An IPv4-mapped IPv6 address (::ffff:a.b.c.d), on
// either side, counts as its IPv4 address.
class ClientAllowList {
public:
    // Entries that are neither an address nor a network are skipped and listed in invalidEntries().
    explicit ClientAllowList(const QStringList &entries = {});

    bool isEmpty() const { return m_networks.isEmpty(); }
    // True for every peer when the list is empty.
    bool allows(const QHostAddress &peer) const;
    QStringList invalidEntries() const { return m_invalid; }

private:
    QVector<QPair<QHostAddress, int>> m_networks;
    QStringList m_invalid;
};

// Decides when a refused peer is logged: once per address and minute. Keeps at most a bounded
// number of addresses, so a flood of refused peers holds no growing memory.
class RefusalLogGate {
public:
    // True when `peer` has not been logged within the last minute; now in milliseconds of a monotonic clock.
    bool shouldLog(const QHostAddress &peer, qint64 nowMs);
    // The same for any key, e.g. a request and its peer.
    bool shouldLog(const QString &key, qint64 nowMs);

    static constexpr qint64 IntervalMs = 60000;
    static constexpr int MaxRemembered = 4096;

private:
    QHash<QString, qint64> m_lastLogged;
};

// The requests that change the service: refused from TCP clients when RemoteControl is 0.
bool requestChangesService(const QString &keyword);

// The running service's checks, by its switches. A refused peer or request is logged through `alerts`.
// True when the peer may connect (AllowedClients).
bool admitTcpClient(const QHostAddress &peer, AlertNotifier &alerts);
// True when a TCP client may send this request (RemoteControl). A refusal is logged once per request, address and
// minute, so a client that keeps asking cannot flood the log.
bool tcpRequestAllowed(const QString &keyword, const QHostAddress &peer, AlertNotifier &alerts);
