// The configurator's command line: "init" and "remove" run without the window.
#pragma once

#include <QString>

// True for "init" and "remove".
bool isSetupCommand(const QString &argument);
// Runs the command off the GUI thread, shows its messages, and returns the exit code: 0 when it
// succeeded, 1 when it failed.
int runSetupCommand(const QString &argument);
