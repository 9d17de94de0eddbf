// Running processes looked up by their executable's file name.
#pragma once

#include <QString>

// True when a process whose executable file name equals `name` (ignoring case) exists.
bool executableRunning(const QString &name);
