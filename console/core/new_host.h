// A new monitored computer with the defaults every way of adding one gives it.
#pragma once

#include "console/core/host_record.h"

// Kind 1 gets "127.0.0.1", kind 2 the name `addressOrName` (address empty), kind 3 the address
// `addressOrName`. Poll interval 60000 ms, service intervals 60000 and 120000 ms, thresholds
// 55 and 65, monitoring on; the client comes when the host joins the table.
HostRecord makeNewHost(int kind, const QString &addressOrName, quint16 port);
