// A simulated drive opened for a surface scan: its image and unreadable ranges, and whether the
// description still lists it.
#pragma once

#include "platform/drive_access.h"
#include "platform/simulated_drive.h"

class SimulatedSectorReader final : public SectorReader {
public:
    // `descriptionPath` is read again to learn whether the drive is still there.
    SimulatedSectorReader(const SimulatedDrive &drive, const QString &descriptionPath);

    bool readSectors(quint64 firstSector, quint8 *buffer, int bytes) override;
    bool stillPresent() override;

private:
    SimulatedDriveHandle m_handle;
    const QString m_drivePath;
    const QString m_descriptionPath;
};
