// Times the console's poll exchange against the real service, next to a loopback baseline server
// that answers with lines of the same sizes, and watches the service's resident memory. The load
// generator, the baseline server and the report are in poll_exchange_bench/.
#include "common/scramble.h"
#include "poll_exchange_bench/baseline_server.h"
#include "poll_exchange_bench/bench_options.h"
#include "poll_exchange_bench/exchange_recording.h"
#include "poll_exchange_bench/load_generator.h"
#include "poll_exchange_bench/process_probes.h"
#include "poll_exchange_bench/report.h"
#include "poll_exchange_bench/service_under_test.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

// The CPUs of the client and of the servers for the chosen placement.
struct CpuPlan {
    bool pinned = false;
    int serverCpu = -1;
    int clientCpu = -1;
};

CpuPlan planCpus(Placement placement)
{
    const std::vector<int> cpus = allowedCpus();
    CpuPlan plan;
    plan.pinned = placement != Placement::Free && !cpus.empty();
    plan.serverCpu = plan.pinned ? cpus.front() : -1;
    plan.clientCpu = !plan.pinned ? -1 : placement == Placement::Split && cpus.size() > 1 ? cpus[1] : plan.serverCpu;
    return plan;
}

// The service being measured: one this program starts, or the one listening on --port.
struct Target {
    quint16 port = 0;
    qint64 pid = 0;
    bool started = false;
};

// Starts the service unless one is given by port; 0, else the program's exit code.
int startService(Options &options, ServiceUnderTest &service, Target &target)
{
    target.port = options.port;
    target.pid = options.pid;
    target.started = options.port == 0;
    if (target.started) {
        if (!QFileInfo(options.servicePath).isExecutable()) {
            std::fprintf(stderr, "no service binary at %s (use --service)\n", qPrintable(options.servicePath));
            return 2;
        }
        if (options.machinePath.isEmpty())
            options.machinePath = service.emptyMachinePath();
        target.port = freeLoopbackPort();
        if (!service.start(options.servicePath, options.machinePath, target.port)) {
            std::fprintf(stderr, "the service did not start\n");
            return 1;
        }
        target.pid = service.pid();
    } else if (target.pid == 0) {
        target.pid = listeningProcess(target.port);
    }
    return 0;
}

void printSetting(const Options &options, const Target &target, const CpuPlan &plan)
{
    std::printf("service: %s, port %u, pid %lld; machine: %s\n",
        target.started ? qPrintable(options.servicePath) : "already running", target.port,
        static_cast<long long>(target.pid),
        target.started ? qPrintable(options.machinePath) : "(the running service's)");
    std::printf("descriptor limit: %ld\n", fileLimit());
    if (plan.pinned)
        std::printf("placement: client on CPU %d, baseline server%s on CPU %d\n", plan.clientCpu,
            target.started ? " and service" : " (the running service is not pinned)", plan.serverCpu);
    else
        std::printf("placement: free\n");
}

long residentOf(const Target &target)
{
    return target.pid ? residentKb(target.pid) : -1;
}

// Alternate batches so that load from elsewhere on the machine falls on both targets alike.
void runSequential(
    const Options &options, ExchangeDriver &toService, ExchangeDriver &toBaseline, Measurements &measured)
{
    std::printf("sequential: %d exchanges per target...\n", options.exchanges);
    for (int done = 0; done < options.exchanges;) {
        const int batch = std::min(100, options.exchanges - done);
        merge(measured.serviceSequential, toService.run(batch, 1));
        merge(measured.baselineSequential, toBaseline.run(batch, 1));
        done += batch;
    }
}

// Memory: a long run at modest concurrency, read in steps so that a steady climb (a leak)
// shows apart from a one-off rise (heap warm-up).
void runMemory(const Options &options, const Target &target, ExchangeDriver &toService, Measurements &measured)
{
    if (options.memoryExchanges <= 0)
        return;
    std::printf("memory: %d exchanges, %d at a time; VmRSS kB:", options.memoryExchanges, options.memoryClients);
    const double cpuBefore = target.pid ? cpuMicros(target.pid) : -1;
    const int steps = std::min(10, options.memoryExchanges);
    for (int step = 0; step < steps; ++step) {
        const int share = options.memoryExchanges / steps + (step < options.memoryExchanges % steps ? 1 : 0);
        merge(measured.memoryRun, toService.run(share, options.memoryClients));
        std::printf(" %ld", residentOf(target));
    }
    std::printf("\n");
    const double cpuAfter = target.pid ? cpuMicros(target.pid) : -1;
    if (cpuBefore >= 0 && cpuAfter >= 0)
        measured.serviceCpuPerExchange = (cpuAfter - cpuBefore) / options.memoryExchanges;
    QThread::msleep(1000); // closed sockets are deleted later by the service's event loop
    measured.afterKb = residentOf(target);
}

// Rounds of simultaneous exchanges, the order of the targets alternating per round.
void runConcurrent(
    const Options &options, ExchangeDriver &toService, ExchangeDriver &toBaseline, Measurements &measured)
{
    std::printf("concurrent: %d rounds of %d simultaneous exchanges per target...\n", options.rounds, options.clients);
    for (int round = 0; round < options.rounds; ++round) {
        if (round % 2 == 0) {
            merge(measured.serviceConcurrent, toService.run(options.clients, options.clients));
            merge(measured.baselineConcurrent, toBaseline.run(options.clients, options.clients));
        } else {
            merge(measured.baselineConcurrent, toBaseline.run(options.clients, options.clients));
            merge(measured.serviceConcurrent, toService.run(options.clients, options.clients));
        }
    }
}

// Waits for the end of detection, reads the memory at rest and records one real exchange; 0, else
// the program's exit code.
int prepare(const Target &target, ServiceUnderTest &service, Measurements &measured, std::vector<std::string> &lines)
{
    QElapsedTimer detection;
    detection.start();
    const QString notReady = waitUntilReady(target.port, target.started ? &service.process() : nullptr, 120000);
    if (!notReady.isEmpty()) {
        std::fprintf(stderr, "the service is not ready: %s\n%s", qPrintable(notReady), qPrintable(service.log()));
        return 1;
    }
    std::printf("ready after %.1f s\n", detection.elapsed() / 1000.0);
    QThread::msleep(1000); // let the end of detection settle before the memory reading
    measured.restKb = residentOf(target);

    const QString recordError = recordExchange(target.port, lines);
    if (!recordError.isEmpty()) {
        std::fprintf(stderr, "the poll exchange failed: %s\n", qPrintable(recordError));
        return 1;
    }
    size_t bytes = 0;
    for (const std::string &line : lines)
        bytes += line.size();
    std::printf("one exchange carries %zu reply bytes (greeting %zu, ALLSMARTINFO %zu)\n", bytes, lines[0].size(),
        lines[3].size());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    if (!parseOptions(app, options))
        return 2;
    signal(SIGPIPE, SIG_IGN);
    // 500 clients need 500 descriptors here and as many in the service, which inherits the limit.
    raiseFileLimit();
    seedScrambler(static_cast<unsigned int>(QDateTime::currentMSecsSinceEpoch()));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const CpuPlan plan = planCpus(options.placement);
    if (plan.pinned)
        pinTo(plan.serverCpu); // the service and the baseline server inherit it

    ServiceUnderTest service;
    Target target;
    if (const int failed = startService(options, service, target))
        return failed;
    printSetting(options, target, plan);

    Measurements measured;
    std::vector<std::string> lines;
    if (const int failed = prepare(target, service, measured, lines)) {
        service.stop();
        return failed;
    }
    BaselineServer baseline(lines, options.baselineBacklog);
    if (!baseline.start()) {
        std::fprintf(stderr, "the baseline server did not start\n");
        service.stop();
        return 1;
    }
    if (plan.pinned)
        pinTo(plan.clientCpu);
    ExchangeDriver toService(target.port, options.timeoutMs);
    ExchangeDriver toBaseline(baseline.port(), options.timeoutMs);
    toService.run(50, 1);
    toBaseline.run(50, 1);

    runSequential(options, toService, toBaseline, measured);
    runMemory(options, target, toService, measured);
    runConcurrent(options, toService, toBaseline, measured);
    baseline.stop();
    QThread::msleep(1000);
    measured.afterConcurrentKb = residentOf(target);
    printReport(measured, options);

    if (target.started) {
        const bool survived = service.process().state() == QProcess::Running && !service.process().waitForFinished(0);
        service.stop();
        if (!survived)
            std::printf("\nthe service ended during the run:\n%s\n", qPrintable(service.log()));
    }
    return 0;
}
