// Reading of the service's optional switches from its registry key.
#include "service/config/service_switches.h"

#include "platform/environment.h"
#include "platform/registry.h"

namespace {

void readFlag(const RegistryKey &key, const QString &name, bool &flag)
{
    quint32 value = 0;
    // Any value other than 0 or 1 leaves the flag at the default that readServiceSwitches set
    // first.
    if (key.readDword(name, value) && value <= 1)
        flag = value == 1;
}

} // namespace

ServiceSwitches &serviceSwitches()
{
    static ServiceSwitches switches;
    return switches;
}

void readServiceSwitches(const RegistryKey &key, ServiceSwitches &switches)
{
    // Resetting first means a value removed from the registry returns to its default instead of
    // keeping what an earlier read found, and allowedClients starts empty.
    switches = ServiceSwitches();
    quint32 port = 0;
    if (key.readDword(QStringLiteral("MetricsPort"), port) && port <= 65535)
        switches.metricsPort = static_cast<qint32>(port);
    // A run without an installed key (scripts/run.sh) turns the page on through the environment.
    const QString override = metricsPortOverride();
    bool valid = false;
    // An unset or non-numeric override fails toInt and keeps the registry port; "9100" replaces
    // it, "70000" is ignored, and "0" turns metrics off even when the registry names a port.
    const int overridePort = override.toInt(&valid);
    if (valid && overridePort >= 0 && overridePort <= 65535)
        switches.metricsPort = overridePort;
    readFlag(key, QStringLiteral("SkipStandby"), switches.skipStandby);
    readFlag(key, QStringLiteral("SectorHealth"), switches.sectorHealth);
    readFlag(key, QStringLiteral("RemoteControl"), switches.remoteControl);
    QStringList clients;
    if (key.readMultiString(QStringLiteral("AllowedClients"), clients)) {
        // Entries are trimmed, and blank ones are dropped, so they never reach the access list.
        for (const QString &client : clients)
            if (!client.trimmed().isEmpty())
                switches.allowedClients.append(client.trimmed());
    }
}
