// The poll-exchange benchmark's report: latency figures, error kinds, memory readings, and the
// closing table of goals with PASS or MISS.
#pragma once

#include "bench_options.h"
#include "load_generator.h"

#include <QString>

#include <vector>

constexpr double RatioGoal = 2.0;
constexpr long MemoryNoiseKb = 2048;

// Everything a run measured, for the report.
struct Measurements {
    RunResult serviceSequential;
    RunResult baselineSequential;
    RunResult memoryRun;
    RunResult serviceConcurrent;
    RunResult baselineConcurrent;
    double serviceCpuPerExchange = -1; // microseconds; -1 when unknown
    long restKb = -1; // service VmRSS at rest
    long afterKb = -1; // after the sequential and memory runs
    long afterConcurrentKb = -1; // after the simultaneous rounds
};

double percentile(std::vector<double> values, double fraction);
QString formatMicros(double micros);

// Prints the figures of every run, the errors by kind, the memory readings and the table of goals.
void printReport(const Measurements &measured, const Options &options);
