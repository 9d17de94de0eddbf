// Scan reads of a simulated drive go through its handle, so they follow the same rules as any
// other sector read of the description.
#include "platform/simulated_sector_reader.h"

#include "platform/simulated_machine_description.h"

SimulatedSectorReader::SimulatedSectorReader(const SimulatedDrive &drive, const QString &descriptionPath)
    : m_handle(drive)
    , m_drivePath(drive.path())
    , m_descriptionPath(descriptionPath)
{
}

bool SimulatedSectorReader::readSectors(quint64 firstSector, quint8 *buffer, int bytes)
{
    if (m_handle.readSectors(firstSector, buffer, bytes))
        return true;
    return fail(m_handle.lastError());
}

bool SimulatedSectorReader::stillPresent()
{
    // A drive leaves the machine when a rewritten description no longer lists it, or lists it
    // as one that cannot be opened.
    SimulatedMachine machine;
    QString error;
    if (!loadSimulatedMachine(m_descriptionPath, machine, error))
        return false;
    const SimulatedDrive *drive = machine.driveByPath(m_drivePath);
    return drive && drive->opens;
}
