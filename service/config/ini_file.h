// The service's ini file "TarnwatchService.ini": scrambled lines in the service directory.
#pragma once

#include <QString>
#include <QStringList>

// The service directory (backslashes as forward slashes) followed by "TarnwatchService.ini".
QString iniFilePath();
// Decodes every line of the file; a line that does not decode becomes "~ERR". False when the file
// does not open.
bool readIniLines(QStringList &clearLines);
// Scrambles every line and replaces the file as a whole: a temporary file in the same directory is
// renamed over it, so a failed write leaves the previous file as it was. False when nothing was
// replaced.
bool writeIniLines(const QStringList &clearLines);
