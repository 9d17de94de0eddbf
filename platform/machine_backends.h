// Picks, once at start-up, where drives and volumes come from: this machine or a simulated one.
#pragma once

#include "platform/drive_access.h"
#include "platform/volume_source.h"

#include <memory>

struct MachineBackends {
    std::shared_ptr<const DriveBackend> drives;
    std::shared_ptr<const VolumeSource> volumes;
    QString description; // for logs: which machine the service looks at
};

// This machine's block devices and file systems.
MachineBackends linuxMachineBackends();
// The machine described by a JSON file, read afresh at every open.
MachineBackends simulatedMachineBackends(const QString &descriptionPath);
// TARNWATCH_DEVICES when set, else this machine.
MachineBackends selectMachineBackends();
