// The two firewalls behind platform/firewall.h, and the command runner they share.
#pragma once

#include <QString>
#include <QStringList>

struct FirewallCommandResult {
    bool ok = false; // started, finished and exit code 0
    QString output; // standard output
    QString error; // why it failed: the program's own words where it gave any
};

// Runs `program` (found on the PATH) with `arguments`, feeding it `input`.
FirewallCommandResult runFirewallCommand(
    const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray());

namespace nftables {
// Handles of the accepting TCP rules for `port` named `comment` in chain `input` of table
// `inet tarnwatch`,
// read from `nft -j list table` output.
QList<qint64> matchingRuleHandles(const QByteArray &json, quint16 port, const QString &comment);
bool portOpen(quint16 port, QString &error);
bool openPort(quint16 port, QString &error);
bool closePort(quint16 port, QString &error);
} // namespace nftables

namespace ufw {
// True when `ufw status` output lists an ALLOW rule for TCP `port` named `comment`.
bool statusHasRule(const QString &status, quint16 port, const QString &comment);
// True when ufw exists and reports itself active.
bool active();
bool portOpen(quint16 port, QString &error);
bool openPort(quint16 port, QString &error);
bool closePort(quint16 port, QString &error);
} // namespace ufw
