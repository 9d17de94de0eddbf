// This machine's drives and volumes.
#include "platform/linux_drive.h"
#include "platform/linux_volumes.h"
#include "platform/machine_backends.h"

// Pairs a drive backend on its default sysfs and device directories with the volume source, under
// the text "this machine".
MachineBackends linuxMachineBackends()
{
    return { std::make_shared<LinuxDriveBackend>(), createLinuxVolumeSource(), QStringLiteral("this machine") };
}
