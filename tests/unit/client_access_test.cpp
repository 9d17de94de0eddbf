// The allow-list of TCP clients, the refusal log's once-a-minute gate, the changing requests and the password
// placeholder of the greeting and SET.
#include "service/protocol/client_access.h"
#include "service/protocol/version_record.h"
#include "service/settings/password_placeholder.h"

#include <gtest/gtest.h>

TEST(ClientAllowList, AddressesNetworksAndMappedAddresses)
{
    const ClientAllowList list({ QStringLiteral("192.0.2.0/24"), QStringLiteral(" 10.1.2.3 "),
        QStringLiteral("2001:db8::5"), QStringLiteral("2001:db8:1::/48"), QStringLiteral("::ffff:198.51.100.0/120"),
        QStringLiteral("bogus"), QStringLiteral("10.0.0.0/33"), QString() });
    EXPECT_EQ(list.invalidEntries(), QStringList({ QStringLiteral("bogus"), QStringLiteral("10.0.0.0/33") }));
    const struct {
        const char *peer;
        bool allowed;
    } cases[] = {
        { "192.0.2.77", true },
        { "::ffff:192.0.2.77", true }, // an IPv4 client of a dual-stack socket
        { "192.0.3.1", false },
        { "10.1.2.3", true },
        { "::ffff:10.1.2.3", true },
        { "10.1.2.4", false },
        { "2001:db8::5", true },
        { "2001:db8::6", false },
        { "2001:db8:1:ffff::1", true },
        { "198.51.100.9", true }, // a mapped network is its IPv4 network
        { "::1", false },
        { "127.0.0.1", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(list.allows(QHostAddress(QString::fromLatin1(c.peer))), c.allowed) << c.peer;
    // A default-constructed list has no entries and allows every peer.
    EXPECT_TRUE(ClientAllowList().allows(QHostAddress(QStringLiteral("203.0.113.1")))) << "empty lets everyone in";
}

// shouldLog answers true once per address within IntervalMs: one millisecond short of the interval
// is still refused, exactly the interval logs again. The mapped IPv6 form of a peer counts as the
// same address.
TEST(RefusalLogGate, OncePerAddressAndMinute)
{
    RefusalLogGate gate;
    const QHostAddress peer(QStringLiteral("203.0.113.9"));
    EXPECT_TRUE(gate.shouldLog(peer, 1000));
    EXPECT_FALSE(gate.shouldLog(peer, 1000 + RefusalLogGate::IntervalMs - 1));
    EXPECT_FALSE(gate.shouldLog(QHostAddress(QStringLiteral("::ffff:203.0.113.9")), 2000)) << "same address";
    EXPECT_TRUE(gate.shouldLog(QHostAddress(QStringLiteral("203.0.113.10")), 2000));
    EXPECT_TRUE(gate.shouldLog(peer, 1000 + RefusalLogGate::IntervalMs));
    // A flood of addresses keeps the memory bounded and still logs new ones.
    for (quint32 i = 0; i < 3 * RefusalLogGate::MaxRemembered; ++i)
        gate.shouldLog(QHostAddress(0x0A000000u + i), 5000);
    EXPECT_TRUE(gate.shouldLog(QHostAddress(QStringLiteral("198.51.100.1")), 5000));
}

// requestChangesService must return true for every keyword in the first list and false for every
// keyword in the second.
TEST(ClientAccess, ChangingRequests)
{
    for (const char *keyword :
        { "SET", "SETTIME", "SETSCANSCHED", "STARTSCAN", "STOPSCAN", "RESET", "REFRESH", "SMTPTEST" })
        EXPECT_TRUE(requestChangesService(QLatin1String(keyword))) << keyword;
    for (const char *keyword : { "VER", "DEVINFO", "ALLDEVINFO", "AUTH", "DIS", "GETTEMPHIST", "SCANSTATUS" })
        EXPECT_FALSE(requestChangesService(QLatin1String(keyword))) << keyword;
}

// fullVersionRecord fields are split on "]!["; field 17 shows SmtpPasswordPlaceholder when a
// password is set and is empty when none is. requestedSmtpPassword maps the placeholder back to
// the stored password and takes any other value as given.
TEST(PasswordPlaceholder, GreetingShowsThePlaceholderAndRequestsMayReturnIt)
{
    ServiceSettings settings;
    // The password contains ']', a character of the field separator, yet no part of it may appear
    // in the record.
    settings.smtpPass = QStringLiteral("s3cr]et");
    const QStringList fields
        = fullVersionRecord(settings, QStringLiteral("host"), QStringLiteral("1"), 0).split(QStringLiteral("]!["));
    EXPECT_EQ(fields.value(17), SmtpPasswordPlaceholder);
    EXPECT_FALSE(fields.join(QString()).contains(QStringLiteral("s3cr")));
    settings.smtpPass.clear();
    EXPECT_EQ(fullVersionRecord(settings, QStringLiteral("host"), QStringLiteral("1"), 0)
                  .split(QStringLiteral("]!["))
                  .value(17),
        QString());
    EXPECT_EQ(requestedSmtpPassword(SmtpPasswordPlaceholder, QStringLiteral("old")), QStringLiteral("old"));
    EXPECT_EQ(requestedSmtpPassword(QStringLiteral("new"), QStringLiteral("old")), QStringLiteral("new"));
    EXPECT_EQ(requestedSmtpPassword(QString(), QStringLiteral("old")), QString()) << "empty clears the password";
}
