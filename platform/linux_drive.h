// The machine's own drives: whole-disk block devices reached through SG_IO, the legacy
// drive-command interface, NVMe admin commands and sysfs.
#pragma once

#include "platform/drive_access.h"

class LinuxDriveBackend final : public DriveBackend {
public:
    // sysBlock and devDirectory are parameters so that tests can point them elsewhere.
    explicit LinuxDriveBackend(
        const QString &sysBlock = QStringLiteral("/sys/block"), const QString &devDirectory = QStringLiteral("/dev"));

    QString drivePath(int probeNumber) const override;
    // Opens read-only; null when the path is not a block device this process may open.
    std::unique_ptr<DriveHandle> openDrive(const QString &path) const override;
    // Read-only with O_DIRECT (linux_sector_reader.cpp).
    std::unique_ptr<SectorReader> openForScan(const QString &path, int &errorCode) const override;

private:
    QString m_sysBlock;
    QString m_devDirectory;
};
