// Reading the firewalls' listings: which rules count as the service's open port.
#include "platform/firewall.h"
#include "platform/firewall_backends.h"

#include <gtest/gtest.h>

TEST(FirewallRules, UfwStatusLinesAsATable)
{
    // A ufw status text and whether it counts as the service's open rule for port 5000.
    struct Case {
        const char *status;
        bool open; // for port 5000
    };
    // Only a 5000/tcp ALLOW line, IPv4 or IPv6, that carries the rule's comment counts; an
    // uncommented rule, DENY, port 50000, udp, or a port with no protocol does not.
    const Case cases[] = {
        { "Status: active\n\nTo   Action   From\n--   ------   ----\n"
          "5000/tcp                   ALLOW       Anywhere                   # Orvex SMART Monitor\n",
            true },
        { "Status: active\n5000/tcp (v6)              ALLOW IN    Anywhere (v6)              # Orvex SMART Monitor\n",
            true },
        { "Status: active\n5000/tcp                   ALLOW       Anywhere\n", false }, // not ours
        { "Status: active\n5000/tcp                   DENY        Anywhere   # Orvex SMART Monitor\n", false },
        { "Status: active\n50000/tcp                  ALLOW       Anywhere   # Orvex SMART Monitor\n", false },
        { "Status: active\n5000/udp                   ALLOW       Anywhere   # Orvex SMART Monitor\n", false },
        { "Status: active\n5000                       ALLOW       Anywhere   # Orvex SMART Monitor\n", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ufw::statusHasRule(QString::fromLatin1(c.status), 5000, firewallRuleName()), c.open) << c.status;
}

TEST(FirewallRules, NftablesRulesAsATable)
{
    // Builds an nft JSON listing with one rule, handle 7, in table inet tarnwatch; the rule
    // matches a protocol's dport and ends with the given verdict.
    auto listing = [](const char *chain, const char *comment, const char *protocol, int port, const char *verdict) {
        return QStringLiteral(R"({"nftables": [{"metainfo": {"json_schema_version": 1}},
            {"table": {"family": "inet", "name": "tarnwatch", "handle": 1}},
            {"rule": {"family": "inet", "table": "tarnwatch", "chain": "%1", "handle": 7, "comment": "%2",
              "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "%3", "field": "dport"}}, "right": %4}},
                       {"%5": null}]}}]})")
            .arg(QLatin1String(chain), QLatin1String(comment), QLatin1String(protocol))
            .arg(port)
            .arg(QLatin1String(verdict))
            .toUtf8();
    };
    const QString name = firewallRuleName();
    // The one complete match (chain input, the rule's comment, tcp, port 5000, accept) returns its
    // handle, 7.
    EXPECT_EQ(nftables::matchingRuleHandles(listing("input", "Orvex SMART Monitor", "tcp", 5000, "accept"), 5000, name),
        QList<qint64> { 7 });
    // Each of the following cases changes one field of that rule (the verdict, protocol, port,
    // comment or chain), and each change gives no handle.
    EXPECT_TRUE(nftables::matchingRuleHandles(listing("input", "Orvex SMART Monitor", "tcp", 5000, "drop"), 5000, name)
                    .isEmpty());
    EXPECT_TRUE(
        nftables::matchingRuleHandles(listing("input", "Orvex SMART Monitor", "udp", 5000, "accept"), 5000, name)
            .isEmpty());
    EXPECT_TRUE(
        nftables::matchingRuleHandles(listing("input", "Orvex SMART Monitor", "tcp", 5001, "accept"), 5000, name)
            .isEmpty());
    EXPECT_TRUE(
        nftables::matchingRuleHandles(listing("input", "someone else's", "tcp", 5000, "accept"), 5000, name).isEmpty());
    EXPECT_TRUE(
        nftables::matchingRuleHandles(listing("forward", "Orvex SMART Monitor", "tcp", 5000, "accept"), 5000, name)
            .isEmpty());
    // Empty and malformed listings give an empty list rather than an error.
    EXPECT_TRUE(nftables::matchingRuleHandles("", 5000, name).isEmpty());
    EXPECT_TRUE(nftables::matchingRuleHandles("not json", 5000, name).isEmpty());
}
