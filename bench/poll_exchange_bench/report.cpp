// Prints what the poll-exchange benchmark measured and whether each goal was met.
#include "report.h"

#include <algorithm>
#include <cstdio>

namespace {

// Each entry of errorKinds pairs a message (first) with how often it occurred (second), printed as
// one indented line under the run's label; a run without recorded kinds prints nothing.
void printErrors(const char *label, const RunResult &run)
{
    for (const auto &kind : run.errorKinds)
        std::printf("  %s error x%d: %s\n", label, kind.second, kind.first.c_str());
}

// One row of the closing table: every cell is preformatted text, an empty string leaves the cell
// blank, and met alone decides between PASS and MISS.
struct GoalRow {
    QString figure;
    QString service;
    QString baseline;
    QString ratio;
    QString goal;
    bool met;
};

GoalRow latencyRow(const QString &figure, double service, double baseline)
{
    // A baseline of 0 (percentile of an empty run) gives ratio 0 and a row marked not met instead
    // of a division by zero. Example: service 300 us over baseline 200 us gives "1.50x", within
    // the "<= 2x" goal, so PASS.
    const double ratio = baseline > 0 ? service / baseline : 0;
    return { figure, formatMicros(service), formatMicros(baseline), QStringLiteral("%1x").arg(ratio, 0, 'f', 2),
        QStringLiteral("<= %1x").arg(RatioGoal, 0, 'f', 0), baseline > 0 && ratio <= RatioGoal };
}

// The row format repeats the header's widths so columns line up; a figure name longer than 30
// characters pushes the later cells right.
void printTable(const std::vector<GoalRow> &rows)
{
    std::printf("\n%-30s %12s %12s %8s %10s  %s\n", "figure", "service", "baseline", "ratio", "goal", "result");
    for (const GoalRow &row : rows)
        std::printf("%-30s %12s %12s %8s %10s  %s\n", qPrintable(row.figure), qPrintable(row.service),
            qPrintable(row.baseline), qPrintable(row.ratio), qPrintable(row.goal), row.met ? "PASS" : "MISS");
}

} // namespace

// Nearest rank on a sorted copy, since values is taken by value and the caller's vector is
// untouched: the index is fraction × (n − 1) rounded half up and clamped to the last element.
// Example: 200 samples at 0.99 give 0.99 × 199 + 0.5 = 197.51, index 197; 4 samples at 0.5 give
// index 2; fraction 1.0 gives the maximum. Empty input returns 0.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * (values.size() - 1) + 0.5));
    return values[index];
}

// Milliseconds from 10 000 us upward so long tails stay readable: 12345 prints "12.3 ms", 9999
// prints "9999 us".
QString formatMicros(double micros)
{
    if (micros >= 10000)
        return QStringLiteral("%1 ms").arg(micros / 1000, 0, 'f', 1);
    return QStringLiteral("%1 us").arg(micros, 0, 'f', 0);
}

void printReport(const Measurements &measured, const Options &options)
{
    // Each call sorts its own copy of the run's latencies; an empty run yields 0 for both of its
    // figures.
    const double seqServiceMedian = percentile(measured.serviceSequential.latenciesUs, 0.5);
    const double seqServiceP99 = percentile(measured.serviceSequential.latenciesUs, 0.99);
    const double seqBaselineMedian = percentile(measured.baselineSequential.latenciesUs, 0.5);
    const double seqBaselineP99 = percentile(measured.baselineSequential.latenciesUs, 0.99);
    const double conServiceMedian = percentile(measured.serviceConcurrent.latenciesUs, 0.5);
    const double conServiceP99 = percentile(measured.serviceConcurrent.latenciesUs, 0.99);
    const double conBaselineMedian = percentile(measured.baselineConcurrent.latenciesUs, 0.5);
    const double conBaselineP99 = percentile(measured.baselineConcurrent.latenciesUs, 0.99);

    std::printf("\nsequential  service: median %s, p99 %s, %d errors; baseline: median %s, p99 %s, %d errors\n",
        qPrintable(formatMicros(seqServiceMedian)), qPrintable(formatMicros(seqServiceP99)),
        measured.serviceSequential.errors, qPrintable(formatMicros(seqBaselineMedian)),
        qPrintable(formatMicros(seqBaselineP99)), measured.baselineSequential.errors);
    std::printf("concurrent  service: median %s, p99 %s, max %s, %d errors; baseline: median %s, p99 %s, %d errors\n",
        qPrintable(formatMicros(conServiceMedian)), qPrintable(formatMicros(conServiceP99)),
        qPrintable(formatMicros(percentile(measured.serviceConcurrent.latenciesUs, 1.0))),
        measured.serviceConcurrent.errors, qPrintable(formatMicros(conBaselineMedian)),
        qPrintable(formatMicros(conBaselineP99)), measured.baselineConcurrent.errors);
    printErrors("service sequential", measured.serviceSequential);
    printErrors("service concurrent", measured.serviceConcurrent);
    printErrors("baseline sequential", measured.baselineSequential);
    printErrors("baseline concurrent", measured.baselineConcurrent);
    // Reported only when a memory run was requested and took measurable time, which also keeps the
    // per-second rate from dividing by zero.
    if (options.memoryExchanges > 0 && measured.memoryRun.wallSeconds > 0) {
        std::printf("memory run  %d exchanges in %.1f s (%.0f per second), median %s, p99 %s, %d errors",
            options.memoryExchanges, measured.memoryRun.wallSeconds,
            measured.memoryRun.latenciesUs.size() / measured.memoryRun.wallSeconds,
            qPrintable(formatMicros(percentile(measured.memoryRun.latenciesUs, 0.5))),
            qPrintable(formatMicros(percentile(measured.memoryRun.latenciesUs, 0.99))), measured.memoryRun.errors);
        // The CPU figure keeps its default of -1 when it could not be read, and is then left out
        // of the line.
        if (measured.serviceCpuPerExchange >= 0)
            std::printf(", service CPU %.0f us per exchange", measured.serviceCpuPerExchange);
        std::printf("\n");
        printErrors("service memory run", measured.memoryRun);
    }
    // Readings that were never taken print as their default of -1.
    std::printf("service VmRSS  at rest %ld kB, after the sequential and memory runs %ld kB (%+ld kB), after the "
                "%d-client rounds %ld kB\n",
        measured.restKb, measured.afterKb, measured.afterKb - measured.restKb, options.clients,
        measured.afterConcurrentKb);

    std::vector<GoalRow> rows;
    rows.push_back(latencyRow(QStringLiteral("sequential median"), seqServiceMedian, seqBaselineMedian));
    rows.push_back(latencyRow(QStringLiteral("sequential p99"), seqServiceP99, seqBaselineP99));
    rows.push_back(
        latencyRow(QStringLiteral("%1 clients median").arg(options.clients), conServiceMedian, conBaselineMedian));
    rows.push_back(latencyRow(QStringLiteral("%1 clients p99").arg(options.clients), conServiceP99, conBaselineP99));
    // The error goal counts only the service's runs, the memory run included; baseline errors are
    // shown beside them but do not decide PASS or MISS.
    const int serviceErrors
        = measured.serviceSequential.errors + measured.serviceConcurrent.errors + measured.memoryRun.errors;
    rows.push_back({ QStringLiteral("errors (all service runs)"), QString::number(serviceErrors),
        QString::number(measured.baselineSequential.errors + measured.baselineConcurrent.errors), QString(),
        QStringLiteral("0"), serviceErrors == 0 });
    // The growth row appears only when a memory run took place and both readings are positive;
    // growth up to MemoryNoiseKb (2048 kB) counts as noise and passes.
    if (options.memoryExchanges > 0 && measured.restKb > 0 && measured.afterKb > 0) {
        const long growthKb = measured.afterKb - measured.restKb;
        // Counted from the reading at rest: the recording, the warm-up, the sequential and memory runs.
        const int exchangesSinceRest = 1 + 50 + options.exchanges + options.memoryExchanges;
        rows.push_back({ QStringLiteral("VmRSS growth, %1 exchanges").arg(exchangesSinceRest),
            QStringLiteral("%1 kB").arg(growthKb), QString(), QString(), QStringLiteral("<= %1 kB").arg(MemoryNoiseKb),
            growthKb <= MemoryNoiseKb });
    }
    printTable(rows);
}
