// Reads the connection limit from the environment.
#include "platform/connection_limit.h"

#include <QtGlobal>

int maxClientConnections(int defaultCount)
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("TARNWATCH_MAX_CONNECTIONS", &ok);
    return ok && count >= 1 ? count : defaultCount;
}
