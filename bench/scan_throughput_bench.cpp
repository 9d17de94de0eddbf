// Times the service's surface scan of a range of a real block device with 256 KiB blocks against
// GNU dd reading the same range with O_DIRECT and the same block size; reports both throughputs,
// their ratio and the CPU time each spends per GiB. dd's figures leave out its process start-up.
#include "platform/linux_drive.h"
#include "service/scan/scan_tread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <sys/resource.h>

namespace {

// Both readers use 256 KiB per read; SectorsPerBlock is 512 sectors of 512 bytes, which is also
// the alignment --first must keep.
constexpr quint32 BlockBytes = 262144;
constexpr quint64 SectorsPerBlock = BlockBytes / 512;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// User plus system time in seconds of this process (RUSAGE_SELF) or of its waited-for children
// (RUSAGE_CHILDREN). Example: 1 s 600000 us user and 0 s 500000 us system give 2.1.
double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One timed read of the range: wall seconds, CPU seconds, success, and a note carrying the failure
// text or, for a scan, the count of unreadable blocks.
struct Run {
    double seconds = 0;
    double cpu = 0;
    bool ok = false;
    QString note;
};

Run scanRun(const QString &device, quint64 firstSector, quint64 blocks)
{
    Run run;
    scan_tread thread(std::make_shared<LinuxDriveBackend>(), device, 0);
    // The end sector is inclusive: 4 blocks from sector 0 end at sector 2047.
    thread.setRange(BlockBytes, firstSector, firstSector + blocks * SectorsPerBlock - 1);
    // RUSAGE_SELF covers every thread of this process, so the scan thread's CPU time is included.
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer clock;
    clock.start();
    thread.start();
    thread.wait();
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    const ScanProgress progress = thread.progress();
    // Success needs the device to have opened and the scan to reach 100 percent; unreadable blocks
    // still count as success and are only noted.
    run.ok = progress.scanFailed == 0 && progress.scanPercent == 100;
    if (progress.scanFailed != 0)
        run.note = QStringLiteral("the scan could not open %1").arg(device);
    else if (!progress.badRanges.isEmpty())
        run.note = QStringLiteral("%1 unreadable blocks").arg(progress.badRanges.size());
    return run;
}

Run ddProcess(const QString &dd, const QString &device, quint64 firstSector, quint64 blocks)
{
    Run run;
    QProcess process;
    // RUSAGE_CHILDREN includes a child only once it has been waited for, so the second reading
    // comes after waitForFinished.
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer clock;
    clock.start();
    // dd's skip counts blocks of bs, so the starting sector is divided by 512: sector 1048576
    // becomes skip=2048.
    process.start(dd,
        { QStringLiteral("if=") + device, QStringLiteral("of=/dev/null"), QStringLiteral("bs=256K"),
            QStringLiteral("iflag=direct"), QStringLiteral("skip=%1").arg(firstSector / SectorsPerBlock),
            QStringLiteral("count=%1").arg(blocks), QStringLiteral("status=none") });
    // Waits with no time limit.
    process.waitForFinished(-1);
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    run.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!run.ok)
        run.note = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return run;
}

// dd's own reading time: the run of the range less a run of no blocks, which costs what starting
// the program costs (much, under an emulated CPU) and is no part of reading.
Run ddRun(const QString &dd, const QString &device, quint64 firstSector, quint64 blocks)
{
    // The zero-block run comes first and both runs must succeed. The 1 ns floor keeps the later
    // MiB/s division finite when the start-up time exceeds the read time.
    const Run start = ddProcess(dd, device, firstSector, 0);
    Run run = ddProcess(dd, device, firstSector, blocks);
    run.ok = run.ok && start.ok;
    run.seconds = qMax(run.seconds - start.seconds, 1e-9);
    run.cpu = qMax(run.cpu - start.cpu, 0.0);
    return run;
}

// Upper median: with an even count it takes the higher of the two middle values, so 4 rounds give
// the third smallest.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

int usage()
{
    out() << "usage: scan_throughput_bench --device PATH [--first SECTOR] [--mib N] [--rounds N] [--dd PATH]\n"
             "  reads N MiB (default 512) from SECTOR (default 0, a multiple of 512) of the block device\n"
             "  alternately with the service's scan and with dd iflag=direct bs=256K, N rounds (default 3)\n";
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    QString device;
    QString dd = QStringLiteral("/usr/bin/dd"); // GNU dd: busybox's ignores iflag=direct
    quint64 firstSector = 0;
    quint64 mib = 512;
    int rounds = 3;
    // Options come in name-value pairs; an unknown name ends with the usage text, and a trailing
    // name without a value is caught by the check that follows.
    for (int i = 0; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments.at(i);
        const QString &value = arguments.at(i + 1);
        if (name == QLatin1String("--device"))
            device = value;
        else if (name == QLatin1String("--first"))
            firstSector = value.toULongLong();
        else if (name == QLatin1String("--mib"))
            mib = value.toULongLong();
        else if (name == QLatin1String("--rounds"))
            rounds = value.toInt();
        else if (name == QLatin1String("--dd"))
            dd = value;
        else
            return usage();
    }
    // --first must be a multiple of SectorsPerBlock (512 sectors) because dd's skip counts whole
    // 256 KiB blocks.
    if (arguments.size() % 2 != 0 || device.isEmpty() || mib == 0 || rounds < 1 || firstSector % SectorsPerBlock != 0)
        return usage();
    if (!QFileInfo::exists(dd)) {
        out() << "no GNU dd at " << dd << "\n";
        return 1;
    }
    // Only whole blocks are read: --mib 1 gives 4 blocks, and the default 512 gives 2048 blocks,
    // which is 0.5 GiB for the per-GiB CPU figures.
    const quint64 blocks = mib * 1024 * 1024 / BlockBytes;
    const double gib = double(blocks * BlockBytes) / double(1u << 30);
    out() << "device " << device << ", " << blocks << " blocks of 256 KiB from sector " << firstSector << ", " << rounds
          << " rounds\n";
    out().flush();

    QVector<double> scanRates, ddRates, scanCpu, ddCpu;
    for (int round = 0; round < rounds; ++round) {
        // Alternating, so that a drift of the machine's speed touches both alike.
        const Run byDd = ddRun(dd, device, firstSector, blocks);
        const Run byScan = scanRun(device, firstSector, blocks);
        // Any failed round ends the program with status 1 before any median is printed.
        if (!byDd.ok || !byScan.ok) {
            out() << "round " << round + 1 << " failed: dd " << (byDd.ok ? "ok" : byDd.note) << ", scan "
                  << (byScan.ok ? "ok" : byScan.note) << "\n";
            return 1;
        }
        // mibTotal equals --mib once it is rounded down to whole blocks.
        const double mibTotal = double(blocks * BlockBytes) / double(1u << 20);
        out() << QStringLiteral("round %1: dd %2 MiB/s (%3 s CPU), scan %4 MiB/s (%5 s CPU)%6\n")
                     .arg(round + 1)
                     .arg(mibTotal / byDd.seconds, 0, 'f', 1)
                     .arg(byDd.cpu, 0, 'f', 3)
                     .arg(mibTotal / byScan.seconds, 0, 'f', 1)
                     .arg(byScan.cpu, 0, 'f', 3)
                     .arg(byScan.note.isEmpty() ? QString() : QStringLiteral(" [") + byScan.note + QLatin1Char(']'));
        out().flush();
        ddRates << mibTotal / byDd.seconds;
        scanRates << mibTotal / byScan.seconds;
        ddCpu << byDd.cpu / gib;
        scanCpu << byScan.cpu / gib;
    }
    // A ratio of the medians, not a median of per-round ratios; above 1 means the scan read faster
    // than dd.
    const double ratio = median(scanRates) / median(ddRates);
    out() << QStringLiteral("median: dd %1 MiB/s, scan %2 MiB/s, ratio %3 (goal at least 0.97)\n")
                 .arg(median(ddRates), 0, 'f', 1)
                 .arg(median(scanRates), 0, 'f', 1)
                 .arg(ratio, 0, 'f', 3);
    out() << QStringLiteral("CPU per GiB: scan %1 s, dd %2 s\n")
                 .arg(median(scanCpu), 0, 'f', 3)
                 .arg(median(ddCpu), 0, 'f', 3);
    return 0;
}
