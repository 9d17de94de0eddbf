#include "service/config/configuration.h"

// Placeholder until the configuration store lands.
int readConfiguration() { return 100; }
void writeConfiguration() {}
bool parseSetCommand(const QString &) { return false; }
void loadDriveConfiguration() {}
