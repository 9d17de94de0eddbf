// What tarnwatch-status prints for the hosts it polled: tables or JSON, and the exit code.
#pragma once

#include "console/cli/status_target.h"

#include <QString>
#include <QVector>

// The result of one host's poll exchange; `host` indexes the host table.
struct PolledHost {
    StatusTarget target;
    int host = -1;
    int error = 0;
    QString errorText;
};

// 0 every host reachable and OK, 1 a WARNING, 2 an ALARM or an unreachable host.
int statusExitCode(const QVector<PolledHost> &polled);
QString formatStatusText(const QVector<PolledHost> &polled);
QString formatStatusJson(const QVector<PolledHost> &polled);
