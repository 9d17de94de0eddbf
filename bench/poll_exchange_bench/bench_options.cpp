// Parses and checks the poll-exchange benchmark's options.
#include "bench_options.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

bool parseOptions(const QCoreApplication &app, Options &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times the console's poll exchange (greeting, ALLDEVINFO, ALLVOLINFO, ALLSMARTINFO, "
                       "GETSCANSCHED, GSTATSCAN, DIS) against the service, beside a loopback baseline server, "
                       "and checks the service's resident memory over many exchanges."));
    // With the help option and process below, --help prints the usage and exits, and process also
    // exits with a message on an unknown option.
    parser.addHelpOption();
    const QCommandLineOption machine(QStringLiteral("machine"),
        QStringLiteral("Simulated machine file (default: a machine without drives)."), QStringLiteral("path"));
    const QCommandLineOption service(QStringLiteral("service"),
        QStringLiteral("Service binary (default: TarnwatchService beside this program)."), QStringLiteral("path"));
    const QCommandLineOption port(QStringLiteral("port"),
        QStringLiteral("Use the service already listening on this port instead."), QStringLiteral("port"));
    const QCommandLineOption pid(QStringLiteral("pid"),
        QStringLiteral("With --port: the service's process id (default: looked up)."), QStringLiteral("pid"));
    const QCommandLineOption exchanges(QStringLiteral("exchanges"),
        QStringLiteral("Sequential exchanges per target (default 2000)."), QStringLiteral("n"));
    const QCommandLineOption clients(QStringLiteral("clients"),
        QStringLiteral("Simultaneous clients per round (default 500)."), QStringLiteral("n"));
    const QCommandLineOption rounds(QStringLiteral("rounds"),
        QStringLiteral("Rounds of simultaneous clients per target (default 3)."), QStringLiteral("n"));
    const QCommandLineOption memoryExchanges(QStringLiteral("memory-exchanges"),
        QStringLiteral("Exchanges between the two memory readings (default 100000; 0 skips)."), QStringLiteral("n"));
    const QCommandLineOption memoryClients(QStringLiteral("memory-clients"),
        QStringLiteral("Exchanges kept open at once in the memory run (default 20)."), QStringLiteral("n"));
    const QCommandLineOption backlog(QStringLiteral("baseline-backlog"),
        QStringLiteral("Listen backlog of the baseline server (default: the system's maximum)."), QStringLiteral("n"));
    const QCommandLineOption placement(QStringLiteral("placement"),
        QStringLiteral("same: client, baseline and service on one CPU (default); split: the client on one CPU, "
                       "both servers on another; free: wherever the scheduler puts them."),
        QStringLiteral("same|split|free"));
    const QCommandLineOption timeout(QStringLiteral("timeout-ms"),
        QStringLiteral("Time allowed for one exchange (default 10000, the console's own time-out)."),
        QStringLiteral("ms"));
    parser.addOptions({ machine, service, port, pid, exchanges, clients, rounds, memoryExchanges, memoryClients,
        backlog, placement, timeout });
    parser.process(app);

    // Stays empty when --machine is absent, which the help text describes as a machine without
    // drives.
    options.machinePath = parser.value(machine);
    // Without --service, the binary is looked for in the directory this program runs from.
    options.servicePath = parser.isSet(service)
        ? parser.value(service)
        : QCoreApplication::applicationDirPath() + QStringLiteral("/TarnwatchService");
    bool valid = true;
    // Gives the fallback when the option is absent, else the parsed value; a value that is not a
    // number or is below minimum prints a message and clears valid but is still returned, so
    // parsing goes on and every bad option is reported in one run.
    auto number = [&parser, &valid](const QCommandLineOption &option, long long fallback, long long minimum) {
        if (!parser.isSet(option))
            return fallback;
        bool ok = false;
        // toLongLong fails on text such as "12x" or an empty value; "--clients 0" parses but then
        // fails the minimum of 1.
        const long long value = parser.value(option).toLongLong(&ok);
        if (!ok || value < minimum) {
            std::fprintf(
                stderr, "--%s: expected a number of at least %lld\n", qPrintable(option.names().first()), minimum);
            valid = false;
        }
        return value;
    };
    // The fallback is returned without the minimum check, so port and pid stay 0 when their
    // options are absent.
    options.port = static_cast<quint16>(number(port, 0, 1));
    options.pid = number(pid, 0, 1);
    // Each fallback is the member's current value, so the defaults are the initialisers in the
    // Options struct.
    options.exchanges = static_cast<int>(number(exchanges, options.exchanges, 1));
    options.clients = static_cast<int>(number(clients, options.clients, 1));
    options.rounds = static_cast<int>(number(rounds, options.rounds, 1));
    // Only --memory-exchanges accepts 0, which the help text describes as skipping the memory
    // readings.
    options.memoryExchanges = static_cast<int>(number(memoryExchanges, options.memoryExchanges, 0));
    options.memoryClients = static_cast<int>(number(memoryClients, options.memoryClients, 1));
    options.baselineBacklog = static_cast<int>(number(backlog, options.baselineBacklog, 1));
    // A time-out below 100 ms is refused.
    options.timeoutMs = static_cast<int>(number(timeout, options.timeoutMs, 100));
    // An absent --placement gives an empty string, which, like "same", leaves Placement::Same in
    // place.
    const QString placementName = parser.value(placement);
    if (placementName == QLatin1String("split")) {
        options.placement = Placement::Split;
    } else if (placementName == QLatin1String("free")) {
        options.placement = Placement::Free;
    } else if (!placementName.isEmpty() && placementName != QLatin1String("same")) {
        std::fprintf(stderr, "--placement: expected same, split or free\n");
        valid = false;
    }
    if (!options.machinePath.isEmpty()) {
        if (!QFileInfo::exists(options.machinePath)) {
            std::fprintf(stderr, "--machine: no such file: %s\n", qPrintable(options.machinePath));
            valid = false;
        }
        // The path is made absolute even when the file was missing; valid is already false in that
        // case.
        options.machinePath = QFileInfo(options.machinePath).absoluteFilePath();
    }
    // False whenever any check above failed, with options possibly filled in part.
    return valid;
}
