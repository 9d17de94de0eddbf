#include "platform/machine_backends.h"

MachineBackends simulatedMachineBackends(const QString &descriptionPath)
{
    // Placeholder until the simulated machine lands.
    return {nullptr, nullptr, QStringLiteral("simulated machine %1").arg(descriptionPath)};
}
