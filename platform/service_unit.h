// The service's systemd unit: written by install, removed by uninstall, and "installed" when
// its file exists. systemctl is asked to reload, enable and disable where it exists.
#pragma once

#include <QString>

struct ServiceUnitSettings {
    QString description;
    QString executable; // full path of the service program
    QString account; // empty: the service runs as root
};

// The unit's name, "tarnwatch.service".
QString serviceUnitName();
// $TARNWATCH_SYSTEMD_DIR (default /etc/systemd/system/) followed by the unit's name.
QString serviceUnitPath();
// The unit file's text.
QString serviceUnitText(const ServiceUnitSettings &settings);
// True when the unit file exists: the one install writes, or, with TARNWATCH_SYSTEMD_DIR
// unset, the one a package put under /lib/systemd/system/.
bool serviceUnitInstalled();
// Writes the unit, then reloads systemd and enables the unit when systemctl exists. False with
// `error` set when the file cannot be written.
bool installServiceUnit(const ServiceUnitSettings &settings, QString &error);
// Stops and disables the unit when systemctl exists, deletes the file and reloads systemd.
// False with `error` set when the file cannot be deleted (a package's unit is never deleted).
bool removeServiceUnit(QString &error);
// The full path of the running program.
QString runningExecutablePath();
