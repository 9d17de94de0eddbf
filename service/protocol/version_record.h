// The full version record with which the service greets a client.
#pragma once

#include "service/settings/service_settings.h"

// "VER]![..." with all 22 fields; clientIdentity is the peer's IPv4 number or "Local".
QString fullVersionRecord(
    const ServiceSettings &settings, const QString &hostName, const QString &clientIdentity, qint64 secondsSinceEpoch);
// "VER]![version]![port]![smart ms]![free ms]![host".
QString shortVersionRecord(const ServiceSettings &settings, const QString &hostName);
