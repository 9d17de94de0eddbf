// Writing the saved S.M.A.R.T. report and event log: the whole text or nothing.
#pragma once

#include <QString>

// Writes `text` as UTF-8 to `path`, replacing the file only once every byte is written;
// false when the file cannot be created or written.
bool writeReportFile(const QString &path, const QString &text);
