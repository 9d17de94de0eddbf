// The service's optional switches: metrics port, standby handling, sector-count verdicts and client access.
#pragma once

#include <QStringList>

struct ServiceSwitches {
    qint32 metricsPort = 0; // "MetricsPort": 0 serves no metrics
    bool skipStandby = true; // "SkipStandby": a drive in standby is not read by the periodic refresh
    bool sectorHealth = true; // "SectorHealth": sector counts and failure predictions raise the verdict
    QStringList allowedClients; // "AllowedClients": addresses and networks; empty lets everyone in
    bool remoteControl = true; // "RemoteControl": TCP clients may change the service
};

// The process-wide instance; read and written on the main thread only.
ServiceSwitches &serviceSwitches();

class RegistryKey;
// Reads every switch present in the service key (all defaults when it is not open); an absent or out-of-range
// value keeps the default. TARNWATCH_METRICS_PORT, when set to a port, replaces MetricsPort.
void readServiceSwitches(const RegistryKey &key, ServiceSwitches &switches);
