// What the benchmark asks of the system about itself and the service: descriptor limits, CPU
// placement, a free port, and a process's resident memory and CPU time.
#pragma once

#include <QtGlobal>

#include <vector>

// Raises the descriptor limit to the hard limit; processes started afterwards inherit it.
void raiseFileLimit();
long fileLimit();

std::vector<int> allowedCpus();
// Pins the calling thread; processes started afterwards inherit it.
void pinTo(int cpu);

quint16 freeLoopbackPort();

// Resident memory in kB from /proc/PID/status; -1 when the process is gone.
long residentKb(qint64 pid);
// User plus system CPU time of a process in microseconds; -1 when the process is gone.
double cpuMicros(qint64 pid);
// The process listening on a local TCP port, found through the socket's inode; 0 when unknown.
qint64 listeningProcess(quint16 port);
