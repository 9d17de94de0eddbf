// The service's configuration: registry values and the scrambled ini file.
#pragma once

#include <QString>
#include <QStringList>

// 0 when both sources were read, 100 when the registry key does not open, 101 when the ini
// file does not open.
int readConfiguration();
// Writes the registry values and rewrites the whole ini file, drive and scan lines included.
void writeConfiguration();
// Applies the 18 "~;"-separated SET values and saves; true when the port changed.
bool parseSetCommand(const QString &parameters);
// Restores the saved schedule and scan lines into the current drive list.
void loadDriveConfiguration();

// The service's key in the machine hive.
QString serviceRegistryKeyPath();
// Every clear-text line of the ini file as writeConfiguration writes it: settings, drive lines,
// scan lines.
QStringList configurationLines();
