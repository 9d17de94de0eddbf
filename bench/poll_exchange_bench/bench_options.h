// The poll-exchange benchmark's command line.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <sys/socket.h>

// Where the client, the baseline server and the service run. On a virtual machine a wake-up on
// another CPU costs more than the work of a line, and where the scheduler puts each process varies
// from run to run; pinning makes runs comparable and treats both servers alike.
enum class Placement { Same, Split, Free };

struct Options {
    QString machinePath;
    QString servicePath;
    quint16 port = 0;
    qint64 pid = 0;
    int exchanges = 2000;
    int clients = 500;
    int rounds = 3;
    int baselineBacklog = SOMAXCONN;
    int memoryExchanges = 100000;
    int memoryClients = 20;
    int timeoutMs = 10000;
    Placement placement = Placement::Same;
};

// Reads the command line into `options`; false after printing what is wrong with it.
bool parseOptions(const QCoreApplication &app, Options &options);
