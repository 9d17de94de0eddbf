// A TCP listening socket on every address with a deep accept queue (a burst of hundreds of consoles connecting at
// once must not overflow it), and the release of a socket descriptor that no socket object took over.
#pragma once

#include <QtGlobal>

// The descriptor of a socket listening on every IPv6 and IPv4 address (IPv4 alone where the
// machine has no IPv6) at `port`, or -1 with errno set.
int openListeningSocket(quint16 port, int backlog);
// Closes a socket descriptor that no socket object took over (a refused or failed connection).
void closeSocketDescriptor(qintptr descriptor);
