// First polls of many hosts started a batch at a time.
#include "console/console_test_support.h"
#include "console/core/poll_starter.h"

class PollStarting : public HostTableTest { };

TEST_F(PollStarting, StartsEveryLivingClientInBatches)
{
    ScriptedService service;
    QVector<SMART_Tcp_Timer *> clients;
    for (int i = 0; i < 7; ++i)
        clients.append(addAddressHost(service.port()));
    QSignalSpy first(clients.at(0), &SMART_Tcp_Timer::connecting);
    QSignalSpy third(clients.at(2), &SMART_Tcp_Timer::connecting);
    QSignalSpy last(clients.at(6), &SMART_Tcp_Timer::connecting);
    PollStarter starter;
    QSignalSpy finished(&starter, &PollStarter::finished);
    starter.start(clients, 2, 10);
    // The first batch starts at once, the rest on later turns.
    EXPECT_EQ(first.size(), 1);
    EXPECT_EQ(third.size(), 0);
    EXPECT_TRUE(starter.isRunning());
    // A host removed before its turn is skipped (its client is gone).
    removeHost(5);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(third.size(), 1);
    EXPECT_EQ(last.size(), 1); // now host 5, started under its new index
    EXPECT_EQ(last.at(0).at(0).toInt(), 5);
    EXPECT_FALSE(starter.isRunning());
}
