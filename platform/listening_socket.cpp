/*
 * Opens a nonblocking TCP listening socket on the wildcard address, preferring one IPv6 socket
 * that also accepts IPv4 and falling back to a plain IPv4 socket only when IPv6 is unavailable.
 * Failures return -1 with errno from the call that failed; a separate helper closes stray
 * descriptors.
 */
#include "platform/listening_socket.h"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int listenOn(int family, const sockaddr *address, socklen_t length, int backlog)
{
    // Close-on-exec and nonblocking mode are set in the same call that creates the socket.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    const int off = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Turning IPV6_V6ONLY off lets the IPv6 socket accept IPv4 connections as mapped addresses, so
    // one socket serves both families.
    if (family == AF_INET6)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (::bind(fd, address, length) != 0 || ::listen(fd, backlog) != 0) {
        // errno is saved across close(), which may overwrite it, so the caller sees the bind or
        // listen error.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

int openListeningSocket(quint16 port, int backlog)
{
    sockaddr_in6 any6 {};
    any6.sin6_family = AF_INET6;
    any6.sin6_port = htons(port);
    any6.sin6_addr = in6addr_any;
    const int fd = listenOn(AF_INET6, reinterpret_cast<const sockaddr *>(&any6), sizeof any6, backlog);
    // Any other IPv6 failure, such as a port already in use, is returned as is and not retried on
    // IPv4.
    if (fd >= 0 || (errno != EAFNOSUPPORT && errno != EADDRNOTAVAIL))
        return fd;
    sockaddr_in any4 {};
    any4.sin_family = AF_INET;
    any4.sin_port = htons(port);
    any4.sin_addr.s_addr = htonl(INADDR_ANY);
    return listenOn(AF_INET, reinterpret_cast<const sockaddr *>(&any4), sizeof any4, backlog);
}

void closeSocketDescriptor(qintptr descriptor)
{
    // Negative descriptors are ignored, so -1 from a failed open may be passed in.
    if (descriptor >= 0)
        ::close(static_cast<int>(descriptor));
}
