// The allow-list of TCP clients and the remote-control gate.
#include "service/protocol/client_access.h"

#include "service/alerts/alert_notifier.h"
#include "service/config/service_switches.h"

#include <QSet>

namespace {

// An IPv4-mapped IPv6 address as its IPv4 address; other addresses unchanged.
QHostAddress plainAddress(const QHostAddress &address)
{
    bool mapped = false;
    const quint32 ipv4 = address.toIPv4Address(&mapped);
    if (mapped && address.protocol() == QAbstractSocket::IPv6Protocol)
        return QHostAddress(ipv4);
    QHostAddress plain = address;
    // Other addresses lose their scope id, so the same link-local peer gives one string whatever
    // its interface zone.
    plain.setScopeId(QString());
    return plain;
}

const QSet<QString> &changingRequests()
{
    // Holds the keywords of requests that change the service; the set is built once, on first use.
    static const QSet<QString> keywords { QStringLiteral("SET"), QStringLiteral("SETTIME"),
        QStringLiteral("SETSCANSCHED"), QStringLiteral("STARTSCAN"), QStringLiteral("STOPSCAN"),
        QStringLiteral("RESET"), QStringLiteral("REFRESH"), QStringLiteral("SMTPTEST") };
    return keywords;
}

// The list of the running service, parsed again only when its switch changed.
const ClientAllowList &currentAllowList(AlertNotifier &alerts)
{
    static QStringList parsedEntries;
    static ClientAllowList list;
    static bool parsed = false;
    const QStringList &entries = serviceSwitches().allowedClients;
    // Entries are parsed again only when the switch's list differs from the last parsed one, so
    // each invalid entry is logged once per change.
    if (!parsed || entries != parsedEntries) {
        parsed = true;
        parsedEntries = entries;
        list = ClientAllowList(entries);
        for (const QString &entry : list.invalidEntries())
            alerts.writeEventLog(
                QStringLiteral("AllowedClients: \"%1\" is neither an address nor a network; ignored.").arg(entry),
                EventType::Warning, 0, 0);
    }
    return list;
}

qint64 monotonicMs()
{
    // The clock starts on first use; times are relative to that call, and only their differences
    // matter.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

ClientAllowList::ClientAllowList(const QStringList &entries)
{
    for (const QString &raw : entries) {
        const QString entry = raw.trimmed();
        // Blank entries are skipped without being reported as invalid.
        if (entry.isEmpty())
            continue;
        QPair<QHostAddress, int> network;
        if (entry.contains(QLatin1Char('/'))) {
            network = QHostAddress::parseSubnet(entry);
        } else {
            network.first = QHostAddress(entry);
            // A bare address is a network of its full length: 32 bits for IPv4, 128 otherwise.
            network.second = network.first.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
        }
        // parseSubnet gives a null address and -1 on failure, and an unparsable bare address is
        // null.
        if (network.first.isNull() || network.second < 0) {
            m_invalid.append(entry);
            continue;
        }
        // A mapped network (::ffff:192.0.2.0/120) is the IPv4 network it maps.
        bool mapped = false;
        const quint32 ipv4 = network.first.toIPv4Address(&mapped);
        if (mapped && network.first.protocol() == QAbstractSocket::IPv6Protocol && network.second >= 96)
            network = { QHostAddress(ipv4), network.second - 96 };
        m_networks.append(network);
    }
}

bool ClientAllowList::allows(const QHostAddress &peer) const
{
    // With no valid network everyone is admitted, including when every entry was invalid.
    if (m_networks.isEmpty())
        return true;
    const QHostAddress address = plainAddress(peer);
    for (const auto &network : m_networks)
        if (address.isInSubnet(network))
            return true;
    return false;
}

bool RefusalLogGate::shouldLog(const QHostAddress &peer, qint64 nowMs)
{
    return shouldLog(plainAddress(peer).toString(), nowMs);
}

bool RefusalLogGate::shouldLog(const QString &key, qint64 nowMs)
{
    const auto it = m_lastLogged.constFind(key);
    // A key logged less than IntervalMs ago is suppressed, and its time is not refreshed.
    if (it != m_lastLogged.constEnd() && nowMs - it.value() < IntervalMs)
        return false;
    // Pruning starts only when the map is full. Entries whose interval has passed are removed, and
    // if the map is still full it is emptied, so it never grows past MaxRemembered.
    if (m_lastLogged.size() >= MaxRemembered) {
        // Forget those logged more than a minute ago; if all are recent, forget all rather than grow.
        for (auto old = m_lastLogged.begin(); old != m_lastLogged.end();)
            old = nowMs - old.value() >= IntervalMs ? m_lastLogged.erase(old) : std::next(old);
        if (m_lastLogged.size() >= MaxRemembered)
            m_lastLogged.clear();
    }
    m_lastLogged.insert(key, nowMs);
    return true;
}

bool requestChangesService(const QString &keyword)
{
    return changingRequests().contains(keyword);
}

bool admitTcpClient(const QHostAddress &peer, AlertNotifier &alerts)
{
    if (currentAllowList(alerts).allows(peer))
        return true;
    // Each function has its own gate. Here the key is the peer alone, so a refused peer is logged
    // at most once per interval.
    static RefusalLogGate gate;
    if (gate.shouldLog(peer, monotonicMs()))
        alerts.writeEventLog(
            QStringLiteral("Connection from %1 refused: not in AllowedClients.").arg(plainAddress(peer).toString()),
            EventType::Warning, 0, 0);
    return false;
}

bool tcpRequestAllowed(const QString &keyword, const QHostAddress &peer, AlertNotifier &alerts)
{
    // With RemoteControl on, or for a keyword outside the changing set, every request passes.
    if (serviceSwitches().remoteControl || !requestChangesService(keyword))
        return true;
    static RefusalLogGate gate;
    // The key pairs the keyword with the peer, so SET and RESET from one peer are logged
    // separately.
    if (gate.shouldLog(keyword + QLatin1Char(' ') + plainAddress(peer).toString(), monotonicMs()))
        alerts.writeEventLog(
            QStringLiteral("%1 from %2 refused: RemoteControl is off.").arg(keyword, plainAddress(peer).toString()),
            EventType::Warning, 0, 0);
    return false;
}
