// ufw, where the administrator has made it active: one "allow PORT/tcp" rule with the rule
// name as comment.
#include "platform/firewall.h"
#include "platform/firewall_backends.h"

#include <QRegularExpression>

namespace {

const QString Ufw = QStringLiteral("ufw");

// Port 5000 gives "5000/tcp", the form ufw takes in both allow and delete.
QString portRule(quint16 port)
{
    return QStringLiteral("%1/tcp").arg(port);
}

} // namespace

namespace ufw {

bool statusHasRule(const QString &status, quint16 port, const QString &comment)
{
    // "5000/tcp   ALLOW   Anywhere   # Orvex SMART Monitor"
    const QRegularExpression rule(
        QStringLiteral("^%1(\\s+\\(v6\\))?\\s+ALLOW( IN)?\\s.*#\\s*%2\\s*$")
            .arg(QRegularExpression::escape(portRule(port)), QRegularExpression::escape(comment)),
        QRegularExpression::MultilineOption);
    return rule.match(status).hasMatch();
}

bool active()
{
    const FirewallCommandResult status = runFirewallCommand(Ufw, { QStringLiteral("status") });
    // An inactive firewall or a missing ufw gives false, which sends every operation to nftables.
    return status.ok && status.output.startsWith(QStringLiteral("Status: active"));
}

bool portOpen(quint16 port, QString &error)
{
    const FirewallCommandResult status = runFirewallCommand(Ufw, { QStringLiteral("status") });
    if (!status.ok) {
        error = status.error;
        return false;
    }
    return statusHasRule(status.output, port, firewallRuleName());
}

bool openPort(quint16 port, QString &error)
{
    const FirewallCommandResult allowed = runFirewallCommand(
        Ufw, { QStringLiteral("allow"), portRule(port), QStringLiteral("comment"), firewallRuleName() });
    if (!allowed.ok)
        error = allowed.error;
    return allowed.ok;
}

bool closePort(quint16 port, QString &error)
{
    // No rule without an error means nothing to delete and returns true; a failed status read
    // returns false with its error.
    if (!portOpen(port, error))
        return error.isEmpty();
    const FirewallCommandResult deleted
        = runFirewallCommand(Ufw, { QStringLiteral("delete"), QStringLiteral("allow"), portRule(port) });
    if (!deleted.ok)
        error = deleted.error;
    return deleted.ok;
}

} // namespace ufw
