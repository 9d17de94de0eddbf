// The I/O scheduling class of the calling thread.
#pragma once

#include <QString>

// Puts the calling thread's disk I/O in the idle class: it is served only when no other work of
// the computer waits for the disk. False, with the reason in `why`, when the system refuses.
bool useIdleIoPriority(QString &why);
