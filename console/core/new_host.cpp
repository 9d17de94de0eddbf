// New-host defaults.
#include "console/core/new_host.h"

HostRecord makeNewHost(int kind, const QString &addressOrName, quint16 port)
{
    HostRecord host;
    host.kind = kind;
    // Any kind other than 2 or 3 becomes kind 1 on the loopback address, and addressOrName is
    // ignored.
    if (kind == HostByName) {
        host.hostName = addressOrName;
    } else if (kind == HostByAddress) {
        // Text that does not parse leaves a null address.
        host.address = QHostAddress(addressOrName);
    } else {
        host.kind = HostThisComputer;
        host.address = QHostAddress(QStringLiteral("127.0.0.1"));
    }
    host.port = port;
    // Both start equal, so the connection port and the SET field agree for a new host.
    host.servicePort = port;
    host.pollInterval = 60000;
    host.smartInterval = 60000;
    host.freeSpaceInterval = 120000;
    host.warnTemp = 55;
    host.critTemp = 65;
    host.monitoring = true;
    host.lastExchangeOk = false;
    return host;
}
