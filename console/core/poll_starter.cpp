// Starting many hosts' first polls a batch at a time.
#include "console/core/poll_starter.h"

#include "console/core/smart_tcp_timer.h"

PollStarter::PollStarter(QObject *parent)
    : QObject(parent)
{
    // Each tick of the repeating timer starts one more batch; the timer runs until the pending
    // list is empty.
    connect(&m_timer, &QTimer::timeout, this, &PollStarter::startBatch);
}

void PollStarter::start(const QVector<SMART_Tcp_Timer *> &clients, int batch, int tickMs)
{
    // Clearing first drops the clients still pending from an earlier call, so they are not merged
    // with the new ones.
    cancel();
    for (SMART_Tcp_Timer *client : clients)
        m_pending.append(client);
    // A batch below 1 becomes 1, so every tick makes progress. With 20 clients and batch 8, 8
    // start now, 8 on the first tick and 4 on the second, which then emits finished.
    m_batch = qMax(1, batch);
    m_timer.start(qMax(0, tickMs));
    // The first batch runs at once, not one tick later.
    startBatch();
}

void PollStarter::cancel()
{
    m_timer.stop();
    m_pending.clear();
}

void PollStarter::startBatch()
{
    int started = 0;
    while (!m_pending.isEmpty() && started < m_batch) {
        // A destroyed client reads as null and is skipped without counting toward the batch.
        const QPointer<SMART_Tcp_Timer> client = m_pending.takeFirst();
        if (!client)
            continue;
        client->getSMART_Info();
        ++started;
    }
    // With no clients at all, finished is emitted from inside start() before it returns.
    if (m_pending.isEmpty()) {
        m_timer.stop();
        emit finished();
    }
}
