/*
 * Uses the simulated machine when its path is non-empty, else this one.
 */
#include "platform/machine_backends.h"

#include "platform/environment.h"

MachineBackends selectMachineBackends()
{
    const QString simulated = simulatedMachinePath();
    return simulated.isEmpty() ? linuxMachineBackends() : simulatedMachineBackends(simulated);
}
