// A HOST[:PORT] argument of tarnwatch-status.
#pragma once

#include <QString>

struct StatusTarget {
    QString text; // as given
    QString host; // address or computer name
    quint16 port = 5000;
};

// Reads "name", "name:port", "a.b.c.d:port", an IPv6 address, or "[v6]:port".
// False with a reason in `error` when the argument is not one.
bool parseStatusTarget(const QString &argument, StatusTarget &target, QString &error);
