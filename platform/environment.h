// Every path and name the programs touch, each redirectable by a TARNWATCH_* variable.
#pragma once

#include <QString>

// The service directory (ini file, temperature log), ending with "/"; created when missing.
QString tarnwatchHomeDirectory();
// The machine registry hive file.
QString machineHivePath();
// The current user's registry hive file.
QString userHivePath();
// The directory of the service host's control socket.
QString runDirectory();
// The local channel's name, or a socket path when it contains "/".
QString localChannelName();
// The simulated machine description, empty when the machine's own drives are used.
QString simulatedMachinePath();
// TARNWATCH_METRICS_PORT: a metrics port that replaces the registry's MetricsPort; empty when not set.
QString metricsPortOverride();
