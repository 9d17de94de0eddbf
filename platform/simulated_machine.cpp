// The simulated machine's backends: drives and volumes from a JSON description that is read
// afresh at every open and every volume listing, so it can be rewritten while the service runs.
#include "platform/machine_backends.h"
#include "platform/simulated_drive.h"
#include "platform/simulated_machine_description.h"
#include "platform/simulated_sector_reader.h"

namespace {

// A missing or invalid description is a machine without drives or volumes.
SimulatedMachine currentMachine(const QString &descriptionPath)
{
    SimulatedMachine machine;
    QString error;
    loadSimulatedMachine(descriptionPath, machine, error);
    return machine;
}

class SimulatedDriveBackend final : public DriveBackend {
public:
    explicit SimulatedDriveBackend(const QString &descriptionPath)
        : m_descriptionPath(descriptionPath)
    {
    }

    QString drivePath(int probeNumber) const override
    {
        const SimulatedMachine machine = currentMachine(m_descriptionPath);
        const SimulatedDrive *drive = machine.driveByProbe(probeNumber);
        return drive ? drive->path() : QString();
    }

    std::unique_ptr<DriveHandle> openDrive(const QString &path) const override
    {
        const SimulatedMachine machine = currentMachine(m_descriptionPath);
        const SimulatedDrive *drive = machine.driveByPath(path);
        if (!drive || !drive->opens)
            return nullptr;
        return std::make_unique<SimulatedDriveHandle>(*drive);
    }

    std::unique_ptr<SectorReader> openForScan(const QString &path, int &errorCode) const override
    {
        const SimulatedMachine machine = currentMachine(m_descriptionPath);
        const SimulatedDrive *drive = machine.driveByPath(path);
        if (!drive || !drive->opens) {
            // A drive that cannot be opened stands for one this process may not open.
            errorCode = drive ? OpenErrorAccessDenied : OpenErrorNotFound;
            return nullptr;
        }
        errorCode = 0;
        return std::make_unique<SimulatedSectorReader>(*drive, m_descriptionPath);
    }

private:
    const QString m_descriptionPath;
};

class SimulatedVolumeSource final : public VolumeSource {
public:
    explicit SimulatedVolumeSource(const QString &descriptionPath)
        : m_descriptionPath(descriptionPath)
    {
    }

    QVector<PlatformVolume> listVolumes() const override { return currentMachine(m_descriptionPath).volumes; }

private:
    const QString m_descriptionPath;
};

} // namespace

MachineBackends simulatedMachineBackends(const QString &descriptionPath)
{
    // Say at start-up why a description gives no drives; later rewrites are read silently.
    SimulatedMachine machine;
    QString error;
    const QString state = loadSimulatedMachine(descriptionPath, machine, error)
        ? QString()
        : QStringLiteral(" (unusable, so no drives: %1)").arg(error);
    return { std::make_shared<SimulatedDriveBackend>(descriptionPath),
        std::make_shared<SimulatedVolumeSource>(descriptionPath),
        QStringLiteral("simulated machine %1%2").arg(descriptionPath, state) };
}
