// The process-wide host table and the life of its clients.
#include "console/core/host_record.h"

#include "console/core/smart_tcp_timer.h"

std::vector<HostRecord> hostTable;

HostRecord::HostRecord() = default;
HostRecord::~HostRecord() = default;
HostRecord::HostRecord(HostRecord &&) noexcept = default;
HostRecord &HostRecord::operator=(HostRecord &&) noexcept = default;

int addHost(HostRecord host)
{
    const int index = static_cast<int>(hostTable.size());
    host.client = std::make_unique<SMART_Tcp_Timer>(index);
    hostTable.push_back(std::move(host));
    return index;
}

void removeHost(int index)
{
    if (index < 0 || index >= static_cast<int>(hostTable.size()))
        return;
    // The client may be the one whose signal led here: it goes once control is back in the
    // event loop, bound to no host and heard by nobody.
    std::unique_ptr<SMART_Tcp_Timer> client = std::move(hostTable[static_cast<size_t>(index)].client);
    if (client) {
        client->disconnect();
        client->stopPollTimer();
        client->setHostIndex(-1);
        client.release()->deleteLater();
    }
    hostTable.erase(hostTable.begin() + index);
    for (int i = index; i < static_cast<int>(hostTable.size()); ++i) {
        if (hostTable[i].client)
            hostTable[i].client->setHostIndex(i);
    }
}

void clearHostTable()
{
    hostTable.clear();
}

QString hostDisplayName(const HostRecord &host)
{
    if (host.kind == HostThisComputer)
        return QStringLiteral("My Computer");
    if (host.address.isNull())
        return host.hostName;
    return host.address.toString();
}
