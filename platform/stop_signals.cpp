/*
 * Stop signals become one byte each, written into one end of a Unix socket pair; the caller
 * watches the other end and reads the signal number with readStopSignal.
 */
#include "platform/stop_signals.h"

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = { -1, -1 };

void onStopSignal(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A socket pair carries data both ways, so writing to end 0 makes end 1, the one returned to
    // the caller, readable.
    const ssize_t written = ::write(signalPipe[0], &byte, 1);
    (void)written; // nothing more can be done inside a handler
}

} // namespace

int installStopSignalHandlers()
{
    // A second install returns the same descriptor.
    if (signalPipe[1] >= 0)
        return signalPipe[1];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return -1;
    struct sigaction action { };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return signalPipe[1];
}

int readStopSignal(int descriptor)
{
    unsigned char byte = 0;
    return ::read(descriptor, &byte, 1) == 1 ? byte : 0;
}

void removeStopSignalHandlers()
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    if (signalPipe[0] >= 0) {
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}
