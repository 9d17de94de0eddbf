// The service's run directory and the access rights of the sockets in it: only root and the
// "tarnwatch" group reach a service that runs as root; only its own user reach any other.
#pragma once

#include <QString>

enum class SocketAccess {
    OwnerOnly, // the control socket: root, or the service's own user
    OwnerAndServiceGroup // the local channel: also the "tarnwatch" group when running as root
};

// Creates runDirectory() when missing and restricts a directory the service owns to 0750 with
// the "tarnwatch" group (root) or to 0700 (any other user). False with `error` when it cannot
// be created.
bool prepareRunDirectory(QString &error);
// The socket path of a local channel name: a name with "/" is a path already, any other name
// lives in the run directory.
QString localChannelSocketPath(const QString &name);
// Sets the owner group and mode of a socket file the service has just bound.
bool restrictSocketAccess(const QString &path, SocketAccess access);
// The name of the group that may use the local channel of a service running as root.
QString serviceGroupName();
