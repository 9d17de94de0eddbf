#include "platform/machine_backends.h"

MachineBackends linuxMachineBackends()
{
    // Placeholder until the Linux drive and volume backends land.
    return {nullptr, nullptr, QStringLiteral("this machine")};
}
