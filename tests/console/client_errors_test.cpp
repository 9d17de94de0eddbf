// How each way an exchange can fail ends: its code, its text, one completion, no socket left.
#include "console/console_test_support.h"
#include "console/core/exchange_errors.h"
#include "support/service_process.h"

#include <QTest>

namespace {

// An empty `text` means the message comes from the socket layer and varies, so only its prefix is
// checked.
struct FailureCase {
    const char *name;
    // Prepares the host (and the stand-in service when it needs one) and returns its client.
    std::function<SMART_Tcp_Timer *(ScriptedService &)> setUp;
    int code;
    QString text;
};

SMART_Tcp_Timer *hostOn(quint16 port, int kind = HostByAddress)
{
    HostRecord host;
    host.kind = kind;
    host.address = QHostAddress(QStringLiteral("127.0.0.1"));
    host.port = port;
    // addHost's result is used as the index into hostTable, and the record there owns the client,
    // so the pointer returned is valid until the table is cleared.
    SMART_Tcp_Timer *client = hostTable[static_cast<size_t>(addHost(std::move(host)))].client.get();
    // Timeouts of 300 ms keep the cases that end by timeout short.
    client->setTimeouts(300, 300);
    return client;
}

} // namespace

class ClientFailures : public HostTableTest { };

TEST_F(ClientFailures, EachFailureEndsWithItsCodeAndTextOnce)
{
    // For the timeout cases, the expected text names a fixed 30 s, or 10 s for this computer,
    // while the real timeout is 300 ms. The text therefore depends on the host kind, not on the
    // timeouts set.
    const std::vector<FailureCase> cases {
        { "refused port", [](ScriptedService &) { return hostOn(ServiceProcess::freePort()); }, ExchangeRefused,
            connectionRefusedText() },
        { "unknown host",
            [](ScriptedService &service) {
                HostRecord host;
                host.kind = HostByName;
                // The .invalid domain is reserved and never resolves. The 20 s timeouts let the
                // failed lookup, not a timeout, end the exchange.
                host.hostName = QStringLiteral("no-such-host.invalid");
                host.port = service.port();
                SMART_Tcp_Timer *client = hostTable[static_cast<size_t>(addHost(std::move(host)))].client.get();
                client->setTimeouts(20000, 20000);
                return client;
            },
            ExchangeHostNotFound, hostNotFoundText() },
        { "listener that never greets",
            [](ScriptedService &service) {
                service.silent = true;
                return hostOn(service.port());
            },
            ExchangeTimeOut, QStringLiteral("Connection error: TimeOut 30 sec. Please try again.") },
        { "this computer never greets",
            [](ScriptedService &service) {
                service.silent = true;
                return hostOn(service.port(), HostThisComputer);
            },
            ExchangeTimeOut, QStringLiteral("Connection error: TimeOut 10 sec. Please try again.") },
        { "service that stops answering after the greeting",
            [](ScriptedService &service) {
                // The service greets, but its scripted reply to ALLVOLINFO is a single empty
                // string, so the exchange waits until it times out.
                service.reply(QStringLiteral("ALLVOLINFO"), QStringList { QString() });
                return hostOn(service.port());
            },
            ExchangeTimeOut, QStringLiteral("Connection error: TimeOut 30 sec. Please try again.") },
        { "paused service",
            [](ScriptedService &service) {
                service.greeting = QStringLiteral("PAUSED");
                return hostOn(service.port());
            },
            ExchangePaused, servicePausedText() },
        { "paused after the greeting",
            [](ScriptedService &service) {
                // A PAUSED reply to a later command ends the exchange as paused, just as a PAUSED
                // greeting does.
                service.reply(QStringLiteral("ALLDEVINFO"), QStringList { QStringLiteral("PAUSED") });
                return hostOn(service.port());
            },
            ExchangePaused, servicePausedText() },
        { "bad record",
            [](ScriptedService &service) {
                // The reply holds two records split by "]~[". The first is well formed and the
                // second uses 24 instead of the usual count. The following case shows that 26 is
                // rejected too.
                service.reply(QStringLiteral("ALLDEVINFO"),
                    QStringList { QStringLiteral("ALLDEVINFO_OK]![") + fakeDeviceRecord(QStringLiteral("A")) + "]~["
                        + fakeDeviceRecord(QStringLiteral("B"), 1, 40, 24) });
                return hostOn(service.port());
            },
            ExchangeBadAnswer, badAnswerText() },
        { "record of 26 fields",
            [](ScriptedService &service) {
                service.reply(QStringLiteral("ALLDEVINFO"),
                    QStringList {
                        QStringLiteral("ALLDEVINFO_OK]![") + fakeDeviceRecord(QStringLiteral("A"), 1, 40, 26) });
                return hostOn(service.port());
            },
            ExchangeBadAnswer, badAnswerText() },
        { "number that is none",
            [](ScriptedService &service) {
                QString record = fakeDeviceRecord(QStringLiteral("A"));
                // A numeric field is replaced with text so that parsing the number fails.
                record.replace(QStringLiteral("~;1000204886016~;"), QStringLiteral("~;lots~;"));
                service.reply(
                    QStringLiteral("ALLDEVINFO"), QStringList { QStringLiteral("ALLDEVINFO_OK]![") + record });
                return hostOn(service.port());
            },
            ExchangeBadAnswer, badAnswerText() },
        { "greeting of 22 parts",
            [](ScriptedService &service) {
                service.greeting = fakeGreeting(1, 22);
                return hostOn(service.port());
            },
            ExchangeBadAnswer, badAnswerText() },
        { "ERR reply",
            [](ScriptedService &service) {
                // The service's ERR reply and its unknown-command reply both end as a bad answer,
                // not as separate codes.
                service.reply(QStringLiteral("ALLDEVINFO"), QStringList { QStringLiteral("ERR") });
                return hostOn(service.port());
            },
            ExchangeBadAnswer, badAnswerText() },
        { "unknown command reply",
            [](ScriptedService &service) {
                service.reply(
                    QStringLiteral("ALLDEVINFO"), QStringList { QStringLiteral("UNKNOWN COMMAND - Command list:") });
                return hostOn(service.port());
            },
            ExchangeBadAnswer, badAnswerText() },
        { "unscrambled reply",
            [](ScriptedService &service) {
                // rawReply skips the scripted service's normal encoding, so the client gets text
                // it cannot decode.
                service.rawReply = [](const QString &) { return QStringLiteral("~ERR"); };
                return hostOn(service.port());
            },
            ExchangeBadAnswer, badAnswerText() },
        { "closed before the end",
            [](ScriptedService &service) {
                // The service drops the connection when ALLSMARTINFO arrives, so the exchange ends
                // with a socket error.
                service.closeOn = QStringLiteral("ALLSMARTINFO");
                return hostOn(service.port());
            },
            ExchangeSocketError, QString() },
        { "host index out of range",
            [](ScriptedService &) {
                // The orphan client is static so it outlives the lambda. It is never added to the
                // table, and index 5 is out of range because the table was just cleared.
                static SMART_Tcp_Timer orphan(5);
                return &orphan;
            },
            ExchangeBadHostIndex, badHostIndexText() },
    };
    for (const FailureCase &failure : cases) {
        SCOPED_TRACE(failure.name);
        // Clearing the table puts each case's host at index 0 and leaves index 5 unused for the
        // last case.
        clearHostTable();
        ScriptedService service;
        SMART_Tcp_Timer *client = failure.setUp(service);
        // runExchange's result is checked against 1: each failure must complete exactly once,
        // within 30 s.
        ASSERT_EQ(runExchange(
                      client, [client] { client->getSMART_Info(); }, 30000),
            1);
        EXPECT_EQ(client->lastError(), failure.code);
        if (!failure.text.isEmpty())
            EXPECT_EQ(client->lastErrorText(), failure.text);
        else
            EXPECT_TRUE(client->lastErrorText().startsWith(QStringLiteral("The following error occurred: ")))
                << client->lastErrorText().toStdString();
        EXPECT_FALSE(client->busy());
        // The orphan client has no table record, so this check is skipped for it.
        if (client->hostIndex() < static_cast<int>(hostTable.size())) {
            EXPECT_FALSE(hostTable[static_cast<size_t>(client->hostIndex())].lastExchangeOk);
        }
    }
}

TEST_F(ClientFailures, BadAnswerClosesTheConnectionAndTheNextPollStartsAfresh)
{
    ScriptedService service;
    // The two replies are scripted in order for successive ALLDEVINFO requests: the bad one for
    // the first poll, and the single good record for the second.
    service.reply(QStringLiteral("ALLDEVINFO"),
        QStringList {
            QStringLiteral("ALLDEVINFO_OK]![") + fakeDeviceRecord(QStringLiteral("A")) + "]~["
                + fakeDeviceRecord(QStringLiteral("B"), 1, 40, 24),
            QStringLiteral("ALLDEVINFO_OK]![") + fakeDeviceRecord(QStringLiteral("A")),
        });
    SMART_Tcp_Timer *client = hostOn(service.port());
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    EXPECT_EQ(client->lastError(), ExchangeBadAnswer);
    // The disk parsed before the bad record stays.
    ASSERT_EQ(hostTable.at(0).disks.size(), 1);
    // Records are stored as they are parsed, so disk A stays while the bad record B ends the
    // exchange.
    EXPECT_EQ(hostTable.at(0).disks.at(0).model, QStringLiteral("A"));

    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    EXPECT_EQ(client->lastError(), ExchangeOk) << client->lastErrorText().toStdString();
    // Two connections show that the bad answer closed the first socket and the next poll opened a
    // new one.
    EXPECT_EQ(service.connections, 2);
}

TEST_F(ClientFailures, CancellingEndsTheRunningExchangeOnceAndStopsPolling)
{
    ScriptedService service;
    service.silent = true;
    SMART_Tcp_Timer *client = hostOn(service.port());
    // Because the service stays silent and the timeouts are long, only the cancel below can end
    // the exchange.
    client->setTimeouts(60000, 60000);
    client->startPollTimer(50);
    QSignalSpy completed(client, &SMART_Tcp_Timer::getSMART_Info_completed);
    client->getSMART_Info();
    ASSERT_TRUE(client->busy());
    QTest::qWait(100);
    // stopTimer ends the running exchange at once, with its own code and text, and stops the 50 ms
    // poll timer.
    client->stopTimer();
    EXPECT_EQ(completed.size(), 1);
    EXPECT_EQ(client->lastError(), ExchangeCancelled);
    EXPECT_EQ(client->lastErrorText(), QStringLiteral("Some settings were changed."));
    EXPECT_FALSE(client->busy());
    EXPECT_FALSE(client->pollTimerActive());
    QTest::qWait(200);
    // No completion arrives in the following 200 ms, so the stopped timer did not start another
    // poll.
    EXPECT_EQ(completed.size(), 1);
}

TEST_F(ClientFailures, SecondRequestWhileBusyIsDropped)
{
    ScriptedService service;
    SMART_Tcp_Timer *client = hostOn(service.port());
    // The second request and the reset arrive while the first exchange is still running. Both are
    // dropped rather than queued, so there is one connection, one completion and no RESET request.
    const int completions = runExchange(client, [client] {
        client->getSMART_Info();
        client->getSMART_Info();
        client->reset_Host();
    });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(service.connections, 1);
    EXPECT_FALSE(service.requests.contains(QStringLiteral("RESET")));
}
