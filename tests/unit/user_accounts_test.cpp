/*
 * Tests the login.defs uid range parser, the privilege rule for one account, account listing
 * through an AccountSource with a stub that can fail, and the IPv4 number of a peer address.
 */
#include "platform/accounts.h"
#include "service/protocol/user_accounts.h"
#include "service/protocol/wire_format.h"

#include <gtest/gtest.h>

TEST(Accounts, LoginDefsRangeAndPrivileges)
{
    uint low = 0;
    uint high = 0;
    // Keys may be separated by tabs or spaces, and comments and other keys are ignored. Empty text
    // gives the defaults 1000 and 60000.
    loginDefsUidRange(QStringLiteral("# comment\nUID_MIN\t\t 500\nUID_MAX 2000\nGID_MIN 100\n"), low, high);
    EXPECT_EQ(low, 500u);
    EXPECT_EQ(high, 2000u);
    loginDefsUidRange(QString(), low, high);
    EXPECT_EQ(low, 1000u);
    EXPECT_EQ(high, 60000u);

    // A uid of 0 or a true flag gives 2, a nologin or false shell gives 0, and any other shell
    // gives 1.
    EXPECT_EQ(accountPrivilege(0, QStringLiteral("/bin/bash"), false), 2);
    EXPECT_EQ(accountPrivilege(1000, QStringLiteral("/bin/bash"), true), 2);
    EXPECT_EQ(accountPrivilege(1000, QStringLiteral("/usr/sbin/nologin"), false), 0);
    EXPECT_EQ(accountPrivilege(1000, QStringLiteral("/bin/false"), false), 0);
    EXPECT_EQ(accountPrivilege(1000, QStringLiteral("/bin/zsh"), false), 1);
}

TEST(Accounts, UnknownPrivilegeAndFailedEnumeration)
{
    struct Source : AccountSource {
        bool ok = true;
        bool listAccounts(QVector<LocalAccount> &out) const override
        {
            out = { { QStringLiteral("odd"), 9 } };
            return ok;
        }
    } source;
    // Privilege 9 has no name, so the text after the comma reads Unknown.
    EXPECT_EQ(userInfo(source, 0), QStringLiteral("odd,Unknown"));
    source.ok = false;
    // A failing listing counts as no accounts even though the stub filled the vector.
    EXPECT_EQ(userCount(source), 0);
    EXPECT_EQ(userInfo(source, 0), QString());
    QVector<LocalAccount> machineAccounts;
    EXPECT_TRUE(systemAccounts().listAccounts(machineAccounts));
}

TEST(WireFormat, PeerAddressAsNumber)
{
    // 2130706433 is 0x7F000001. An IPv4-mapped IPv6 address yields its IPv4 part, and a plain IPv6
    // address yields 0.
    EXPECT_EQ(ipv4Number(QHostAddress(QStringLiteral("127.0.0.1"))), 2130706433u);
    EXPECT_EQ(ipv4Number(QHostAddress(QStringLiteral("::ffff:10.1.2.3"))), 0x0A010203u);
    EXPECT_EQ(ipv4Number(QHostAddress(QStringLiteral("::1"))), 0u);
}
