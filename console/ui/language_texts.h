// The user-interface texts of the loaded language file, with the English text as fallback.
#pragma once

#include <QString>

// Line `line` of the language file, or `fallback` while no language file is loaded.
QString uiText(int line, const char *fallback);
// The console's program version, shown in the title and the first log entry.
QString consoleVersion();
