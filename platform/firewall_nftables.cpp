// nftables: the service's rules live in table `inet tarnwatch`, chain `input`, one accepting
// rule per port with the rule name as comment; "open" means such a rule exists.
#include "platform/firewall.h"
#include "platform/firewall_backends.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString Nft = QStringLiteral("nft");
const QString TableName = QStringLiteral("tarnwatch");
const QString ChainName = QStringLiteral("input");

// True when the rule's expressions are exactly "tcp dport == port" followed by accept.
bool acceptsTcpPort(const QJsonArray &expressions, quint16 port)
{
    bool portMatched = false;
    bool accepted = false;
    for (const QJsonValue &value : expressions) {
        const QJsonObject expression = value.toObject();
        if (expression.contains(QStringLiteral("match"))) {
            const QJsonObject match = expression.value(QStringLiteral("match")).toObject();
            const QJsonObject payload
                = match.value(QStringLiteral("left")).toObject().value(QStringLiteral("payload")).toObject();
            portMatched = match.value(QStringLiteral("op")).toString() == QStringLiteral("==")
                && payload.value(QStringLiteral("protocol")).toString() == QStringLiteral("tcp")
                && payload.value(QStringLiteral("field")).toString() == QStringLiteral("dport")
                && match.value(QStringLiteral("right")).toInt(-1) == port;
        } else if (expression.contains(QStringLiteral("accept"))) {
            accepted = true;
        }
    }
    return portMatched && accepted;
}

// The table's rules as JSON; an absent table is an empty one.
bool listTable(QByteArray &json, QString &error)
{
    const FirewallCommandResult list = runFirewallCommand(Nft,
        { QStringLiteral("-j"), QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"), TableName });
    if (list.ok) {
        json = list.output.toUtf8();
        return true;
    }
    if (list.error.contains(QStringLiteral("No such file or directory"))) {
        json.clear();
        return true;
    }
    error = list.error;
    return false;
}

} // namespace

namespace nftables {

QList<qint64> matchingRuleHandles(const QByteArray &json, quint16 port, const QString &comment)
{
    QList<qint64> handles;
    // Empty or invalid JSON parses to an empty document, giving no items and so no handles.
    const QJsonArray items = QJsonDocument::fromJson(json).object().value(QStringLiteral("nftables")).toArray();
    for (const QJsonValue &item : items) {
        const QJsonObject rule = item.toObject().value(QStringLiteral("rule")).toObject();
        // Rules of other tables or chains, or without the exact comment, are skipped before their
        // expressions are examined.
        if (rule.isEmpty() || rule.value(QStringLiteral("family")).toString() != QStringLiteral("inet")
            || rule.value(QStringLiteral("table")).toString() != TableName
            || rule.value(QStringLiteral("chain")).toString() != ChainName
            || rule.value(QStringLiteral("comment")).toString() != comment)
            continue;
        if (acceptsTcpPort(rule.value(QStringLiteral("expr")).toArray(), port))
            handles << static_cast<qint64>(rule.value(QStringLiteral("handle")).toDouble());
    }
    return handles;
}

bool portOpen(quint16 port, QString &error)
{
    QByteArray json;
    if (!listTable(json, error))
        return false;
    return !matchingRuleHandles(json, port, firewallRuleName()).isEmpty();
}

bool openPort(quint16 port, QString &error)
{
    QByteArray json;
    if (!listTable(json, error))
        return false;
    // An existing matching rule makes opening a no-op, so repeated calls never add duplicates.
    if (!matchingRuleHandles(json, port, firewallRuleName()).isEmpty())
        return true;
    // "add" leaves an existing table and chain as they are. The comment is quoted for nft's
    // own parser; the script goes to nft on its standard input, never through a shell.
    const QString script = QStringLiteral("add table inet %1\n"
                                          "add chain inet %1 %2 { type filter hook input priority 0; policy accept; }\n"
                                          "add rule inet %1 %2 tcp dport %3 accept comment \"%4\"\n")
                               .arg(TableName, ChainName)
                               .arg(port)
                               .arg(firewallRuleName());
    const FirewallCommandResult added
        = runFirewallCommand(Nft, { QStringLiteral("-f"), QStringLiteral("-") }, script.toUtf8());
    if (!added.ok)
        error = added.error;
    return added.ok;
}

bool closePort(quint16 port, QString &error)
{
    QByteArray json;
    if (!listTable(json, error))
        return false;
    const QList<qint64> handles = matchingRuleHandles(json, port, firewallRuleName());
    // One delete line per matching handle, all sent in a single nft run; duplicates left by
    // earlier runs are removed together.
    QString script;
    for (qint64 handle : handles)
        script += QStringLiteral("delete rule inet %1 %2 handle %3\n").arg(TableName, ChainName).arg(handle);
    // No matching rule means the port is already closed, so nft is not run.
    if (script.isEmpty())
        return true;
    const FirewallCommandResult deleted
        = runFirewallCommand(Nft, { QStringLiteral("-f"), QStringLiteral("-") }, script.toUtf8());
    if (!deleted.ok)
        error = deleted.error;
    return deleted.ok;
}

} // namespace nftables
