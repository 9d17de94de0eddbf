// The service's three settings as the configurator shows them: the port and the two poll
// intervals in whole minutes, stored in the machine hive in seconds.
#pragma once

#include <QString>

struct ServiceValues {
    int port = 5000;
    int smartMinutes = 3; // "SMARTPollInterval" ÷ 60
    int freeSpaceMinutes = 5; // "FreeSpacePollInterval" ÷ 60
};

// The service's key in the machine hive.
QString serviceKeyPath();

// Reads "Port", then "SMARTPollInterval", then "FreeSpacePollInterval", each only when the one
// before was present as a 32-bit number; intervals become whole minutes. True when all three
// were read; values not read keep what `values` held.
bool loadServiceValues(ServiceValues &values);
// Writes the three values (intervals × 60 seconds); true when the key opened and every write
// succeeded.
bool saveServiceValues(const ServiceValues &values);
// A new installation's values: "Port" 5000, "SMARTPollInterval" 180, "FreeSpacePollInterval"
// 300, "Type" 16, "ErrorControl" 0 and "Description"; a value already present is kept, so that
// installing again never loses the administrator's settings. True when every write succeeded.
bool writeInstallationValues();
