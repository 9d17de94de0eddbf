// Tells whether this machine's own drives can be monitored: lists the drives that answer
// IDENTIFY through an access method and exits 0 when there is at least one, else 1 with why.
#include "platform/machine_backends.h"
#include "platform/privileges.h"
#include "service/disk/ata_commands.h"
#include "service/disk/ata_smart.h"
#include "service/disk/drive_record.h"
#include "service/settings/service_settings.h"

#include <QCoreApplication>
#include <array>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    setServiceSettingsDefaults();
    ATA_Smart drives(linuxMachineBackends());
    drives.detectDrives();
    int answering = 0;
    for (const DriveRecord &drive : driveList()) {
        bool answers = drive.accessMethod >= AtaPassThroughMethod && drive.accessMethod <= IdePassThroughMethod;
        if (drive.accessMethod == StorageQueryMethod) {
            // The storage query always builds an IDENTIFY; only a health log makes it a real answer.
            std::unique_ptr<DriveHandle> handle = drives.machine().drives->openDrive(drive.path);
            std::array<quint8, AtaBlockSize> block {};
            answers = handle && readPredictFailureData(*handle, block.data()) >= 0;
        }
        if (answers) {
            ++answering;
            std::printf("  %s: %s (method %d)\n", qPrintable(drive.path), qPrintable(drive.model), drive.accessMethod);
        }
    }
    if (answering > 0)
        return 0;
    if (driveList().isEmpty())
        std::printf("no fixed drive could be opened%s\n", hasRootRights() ? "" : " (not running as root)");
    else
        std::printf("none of the %d fixed drives answers IDENTIFY%s\n", static_cast<int>(driveList().size()),
            hasRootRights() ? "" : " (reading drives needs root)");
    return 1;
}
