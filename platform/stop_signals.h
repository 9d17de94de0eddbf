// SIGTERM and SIGINT delivered as bytes on a descriptor, so that no other code runs inside a
// signal handler.
#pragma once

// Installs the handlers; the descriptor that becomes readable when a stop signal arrives, or
// -1 when the pipe cannot be made.
int installStopSignalHandlers();
// The number of the signal that arrived, read from the descriptor; 0 when none was waiting.
int readStopSignal(int descriptor);
// Restores the default actions and closes the pipe.
void removeStopSignalHandlers();
