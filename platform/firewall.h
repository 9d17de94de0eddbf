// The service's port in the firewall: ufw where it is active, else an nftables table of our own
// (`inet tarnwatch`) whose accepting rules carry the rule name as their comment. Every call
// runs the firewall's commands and waits for them: run them off the GUI thread.
#pragma once

#include <QString>

// The comment that names the service's rules.
QString firewallRuleName();

// True when an accepting TCP rule named firewallRuleName() exists for `port`. False with
// `error` set when the firewall could not be read.
bool firewallPortOpen(quint16 port, QString &error);
// Adds the accepting rule for `port` unless it exists.
bool openFirewallPort(quint16 port, QString &error);
// Deletes every rule named firewallRuleName() for `port`.
bool closeFirewallPort(quint16 port, QString &error);
