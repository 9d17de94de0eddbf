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
