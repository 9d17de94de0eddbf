// The scan worker on scripted and simulated drives: block arithmetic, read sizes, percentages,
// bad blocks, stops, open failures and a drive that leaves during a scan.
#include "support/machine_file.h"
#include "support/scripted_drives.h"

#include "common/trace_hook.h"
#include "platform/machine_backends.h"
#include "service/scan/scan_tread.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using Reads = QVector<QPair<quint64, int>>;
using Ranges = QVector<SectorRange>;

// Collects trace lines for the duration of a test.
class TraceCapture {
public:
    // Installs a sink for as long as the object lives. The mutex is there because the sink can be
    // called from the scan thread while the test thread reads through lines().
    TraceCapture()
    {
        setTraceSink([this](const QString &line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines << line;
        });
    }
    // Clearing the sink with an empty function keeps later trace lines from reaching a destroyed
    // capture. Because of this, captures must not nest: an inner one would clear the sink for the
    // outer one too.
    ~TraceCapture() { setTraceSink({}); }
    QStringList lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy taken under the lock, so the caller can look at it while the scan may
        // still be tracing.
        return m_lines;
    }

private:
    std::mutex m_mutex;
    QStringList m_lines;
};

// Runs one scan of sectors first..last on the scripted drive /dev/sdx, blockBytes at a time, and
// returns the final progress. The 60-second wait and the hasProgress check are expectations, not
// assertions, so a hung or silent scan fails the test but still returns whatever progress() gives.
ScanProgress runScan(const std::shared_ptr<ReadScript> &script, quint32 blockBytes, quint64 first, quint64 last)
{
    scan_tread thread(std::make_shared<ScriptedDrives>(script), QStringLiteral("/dev/sdx"), 0);
    thread.setRange(blockBytes, first, last);
    thread.start();
    EXPECT_TRUE(thread.wait(60000));
    EXPECT_TRUE(thread.hasProgress());
    return thread.progress();
}

// One row of the block table. reads lists the expected (first sector, byte count) of every read in
// order. percent and bad are the expected final scanPercent and badRanges. badSectors are the
// sectors the script refuses to read.
struct BlockCase {
    const char *what;
    quint32 blockBytes;
    quint64 first;
    quint64 last;
    QVector<quint64> badSectors;
    Reads reads;
    int percent;
    Ranges bad;
};

} // namespace

TEST(ScanWorker, ReadsEveryBlockOfTheRangeOnceAndRecordsUnreadableBlocksWhole)
{
    // A 65536-byte block is 128 sectors, so 0..299 reads 128, 128 and the remaining 44 sectors
    // (22528 bytes). 1536 bytes is 3 sectors, leaving 2 sectors (1024 bytes) at sector 3. 1000
    // bytes rounds down to one sector. 100..250 reads 100..227 and then 23 sectors (11776 bytes)
    // from 228, and that failure records 228..250 rather than a full block. Bad sectors 130 and
    // 260 lie in adjacent blocks that stay separate ranges.
    const BlockCase cases[] = {
        { "one sector: one read of 512 bytes, complete", 65536, 10, 10, {}, { { 10, 512 } }, 100, {} },
        { "last block shorter, read sized to it", 65536, 0, 299, {}, { { 0, 65536 }, { 128, 65536 }, { 256, 22528 } },
            100, {} },
        { "block not a multiple of 512 counts whole sectors", 1536, 0, 4, {}, { { 0, 1536 }, { 3, 1024 } }, 100, {} },
        { "below two sectors every block is one sector", 1000, 7, 9, {}, { { 7, 512 }, { 8, 512 }, { 9, 512 } }, 100,
            {} },
        { "two bad blocks in a row stay two ranges", 65536, 0, 383, { 130, 260 },
            { { 0, 65536 }, { 128, 65536 }, { 256, 65536 } }, 100, { { 128, 255 }, { 256, 383 } } },
        { "a short bad last block is recorded as read", 65536, 100, 250, { 250 }, { { 100, 65536 }, { 228, 11776 } },
            100, { { 228, 250 } } },
        { "the double-precision percentage stops at 99", 512, 0, 97, {}, {}, 99, {} },
        { "a first sector above the last reads nothing", 512, 20, 10, {}, {}, 0, {} },
    };
    for (const BlockCase &c : cases) {
        auto script = std::make_shared<ReadScript>();
        script->badSectors = c.badSectors;
        const ScanProgress p = runScan(script, c.blockBytes, c.first, c.last);
        // Rows with an empty reads list and a valid range check only the count, one read per
        // sector. An inverted range must show exactly no reads.
        if (!c.reads.isEmpty() || c.first > c.last)
            EXPECT_EQ(script->readsSoFar(), c.reads) << c.what;
        else
            EXPECT_EQ(script->readsSoFar().size(), int(c.last - c.first + 1)) << c.what;
        // The percentage is the offset from the first sector times 100.0 divided by last minus
        // first, truncated, as the stop test spells out. For 0..97, 97 × (100.0 / 97) lands just
        // below 100 in double precision, so the row expects 99. An empty range stays at 0.
        EXPECT_EQ(p.scanPercent, c.percent) << c.what;
        EXPECT_EQ(p.badRanges, c.bad) << c.what;
        EXPECT_EQ(p.scanFirstSector, c.first) << c.what;
        // The current sector ends on the last sector of the range, or stays on the first when
        // first is above last and no block is read.
        EXPECT_EQ(p.scanCurrentSector, c.first > c.last ? c.first : c.last) << c.what;
        EXPECT_EQ(p.scanFailed, 0) << c.what;
    }
}

// 100 bytes is less than one 512-byte sector, so a block holds zero sectors. The worker ends
// before any read and leaves the current sector at the first sector, here 0.
TEST(ScanWorker, BlockSizeBelowOneSectorEndsAtOnce)
{
    auto script = std::make_shared<ReadScript>();
    const ScanProgress p = runScan(script, 100, 0, 1000);
    EXPECT_TRUE(script->readsSoFar().isEmpty());
    EXPECT_EQ(p.scanCurrentSector, 0u);
}

TEST(ScanWorker, TracesStartAndEndOfARun)
{
    TraceCapture traces;
    runScan(std::make_shared<ReadScript>(), 65536, 0, 299);
    // A complete run writes exactly three lines: the attempt, the start with its first sector and
    // the stop with its last sector. Nothing is traced per block.
    EXPECT_EQ(traces.lines(),
        QStringList({ QStringLiteral("Try to start Scan Disk /dev/sdx."),
            QStringLiteral("Start Scan Disk /dev/sdx. First sector 0"),
            QStringLiteral("Stop Scan Disk /dev/sdx. Last sector 299") }));
}

TEST(ScanWorker, StopEndsTheScanAfterTheBlockInProgress)
{
    auto script = std::make_shared<ReadScript>();
    scan_tread thread(std::make_shared<ScriptedDrives>(script), QStringLiteral("/dev/sdx"), 0);
    // Called with the running read count. Asking for a stop during the third read lets that read
    // finish and record its block, and no fourth read starts.
    script->onRead = [&thread](int number) {
        if (number == 3)
            thread.requestStop();
    };
    thread.setRange(65536, 1000, 1000 + 128 * 10 - 1);
    thread.start();
    ASSERT_TRUE(thread.wait(60000));
    EXPECT_EQ(script->readsSoFar().size(), 3);
    const ScanProgress p = thread.progress();
    // Three 128-sector blocks end at 1000 + 383 = 1383. The percentage is int(383 × 100.0 / 1279),
    // which is 29, and scanTime is set even though the run ended early.
    EXPECT_EQ(p.scanCurrentSector, 1000u + 3 * 128 - 1);
    EXPECT_EQ(p.scanPercent, int((3 * 128 - 1) * (100.0 / (128 * 10 - 1))));
    EXPECT_TRUE(p.scanTime.isValid());
}

TEST(ScanWorker, StopRequestedBeforeTheRunHasNoEffect)
{
    auto script = std::make_shared<ReadScript>();
    scan_tread thread(std::make_shared<ScriptedDrives>(script), QStringLiteral("/dev/sdx"), 0);
    // The stop is requested before start(), yet the run still reads all ten single-sector blocks
    // of 0..9 and reaches 100, so a run does not see a stop asked for before it began.
    thread.requestStop();
    thread.setRange(512, 0, 9);
    thread.start();
    ASSERT_TRUE(thread.wait(60000));
    EXPECT_EQ(script->readsSoFar().size(), 10);
    EXPECT_EQ(thread.progress().scanPercent, 100);
}

TEST(ScanWorker, OpenFailureTracesItsReasonAndMarksTheScanFailed)
{
    // Codes 2 and 5 are traced by name; any other code is traced by its number, as 16 shows.
    const struct {
        int code;
        const char *line;
    } cases[] = {
        { 2, "ERROR_FILE_NOT_FOUND Scan Disk /dev/sdx." },
        { 5, "ERROR_ACCESS_DENIED Scan Disk /dev/sdx." },
        { 16, "ERROR=16 Scan Disk /dev/sdx." },
    };
    for (const auto &c : cases) {
        TraceCapture traces;
        auto script = std::make_shared<ReadScript>();
        script->openError = c.code;
        // One second of slack lets the check pass even if the clock ticks between this call and
        // the failure time the worker stamps into scanTime.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const ScanProgress p = runScan(script, 65536, 5, 500);
        EXPECT_EQ(p.scanFailed, 1) << c.code;
        EXPECT_GE(p.scanTime, before) << c.code;
        // A failed open reads nothing and leaves the current sector on the first sector of the
        // range, 5.
        EXPECT_EQ(p.scanCurrentSector, 5u) << c.code;
        EXPECT_TRUE(script->readsSoFar().isEmpty());
        EXPECT_TRUE(traces.lines().contains(QString::fromLatin1(c.line))) << traces.lines().join('\n').toStdString();
    }
}

TEST(ScanWorker, DriveThatLeavesEndsTheScanAsFailedWithoutBadBlocks)
{
    TraceCapture traces;
    auto script = std::make_shared<ReadScript>();
    script->badSectors = { 10 };
    script->goneFromSector = 256;
    // Sector 10 makes block 0..127 bad, block 128..255 reads, and the read at 256 finds the drive
    // gone. That block is not recorded as bad; the run stops with scanFailed set and the current
    // sector on 255, the end of the last block read.
    const ScanProgress p = runScan(script, 65536, 0, 128 * 100 - 1);
    EXPECT_EQ(script->readsSoFar().size(), 3) << "no read after the one that found the drive gone";
    EXPECT_EQ(p.scanFailed, 1);
    EXPECT_EQ(p.badRanges, Ranges({ { 0, 127 } }));
    EXPECT_EQ(p.scanCurrentSector, 255u) << "a later scan continues from the last block read";
    EXPECT_TRUE(traces.lines().contains(QStringLiteral("Drive /dev/sdx is gone. Scan Disk stopped at sector 256")));
}

TEST(ScanWorker, SimulatedDriveGivesExactlyTheBlocksHoldingItsUnreadableSectors)
{
    // 64 MiB is 131072 sectors, 0..131071. The unreadable sectors are 4096..4097, 65536 and the
    // very last sector.
    MachineFile machine(QJsonArray { QJsonObject { { QStringLiteral("probe"), 0 },
        { QStringLiteral("sizeBytes"), 64 * 1024 * 1024 },
        { QStringLiteral("unreadableSectors"),
            QJsonArray { QJsonArray { 4096, 4097 }, QJsonArray { 65536, 65536 }, QJsonArray { 131071, 131071 } } } } });
    const MachineBackends backends = simulatedMachineBackends(machine.path());
    // At 512 bytes each bad sector is its own range, so 4096 and 4097 stay apart. With 128-sector
    // blocks the last bad block starts at 131072 − 128 = 130944, and with 512-sector blocks at
    // 131072 − 512 = 130560. Both 4096 and 65536 are block starts in either size.
    const struct {
        quint32 blockBytes;
        Ranges bad;
    } cases[] = {
        { 512, { { 4096, 4096 }, { 4097, 4097 }, { 65536, 65536 }, { 131071, 131071 } } },
        { 65536, { { 4096, 4223 }, { 65536, 65663 }, { 130944, 131071 } } },
        { 262144, { { 4096, 4607 }, { 65536, 66047 }, { 130560, 131071 } } },
    };
    for (const auto &c : cases) {
        // A fresh worker for each block size, sharing the simulated backend whose description the
        // MachineFile keeps on disk.
        scan_tread thread(backends.drives, QStringLiteral("/dev/sda"), 0);
        thread.setRange(c.blockBytes, 0, 131071);
        thread.start();
        ASSERT_TRUE(thread.wait(120000));
        const ScanProgress p = thread.progress();
        EXPECT_EQ(p.badRanges, c.bad) << c.blockBytes;
        EXPECT_EQ(p.scanPercent, 100);
        EXPECT_EQ(p.scanFailed, 0);
    }
}

TEST(ScanWorker, SimulatedScanReaderOpensReadsAndNoticesADriveThatLeft)
{
    // Probe 0 is /dev/sda and probe 1 is /dev/sdb, which is described as not opening. /dev/sdc is
    // not described at all, so the two failed opens give different error codes.
    const QJsonObject drive { { QStringLiteral("probe"), 0 }, { QStringLiteral("sizeBytes"), 1024 * 1024 },
        { QStringLiteral("unreadableSectors"), QJsonArray { QJsonArray { 1000, 1000 } } } };
    const QJsonObject locked { { QStringLiteral("probe"), 1 }, { QStringLiteral("opens"), false } };
    MachineFile machine(QJsonArray { drive, locked });
    const MachineBackends backends = simulatedMachineBackends(machine.path());
    int error = 0;
    EXPECT_EQ(backends.drives->openForScan(QStringLiteral("/dev/sdc"), error), nullptr);
    EXPECT_EQ(error, OpenErrorNotFound);
    EXPECT_EQ(backends.drives->openForScan(QStringLiteral("/dev/sdb"), error), nullptr);
    EXPECT_EQ(error, OpenErrorAccessDenied);
    std::unique_ptr<SectorReader> reader = backends.drives->openForScan(QStringLiteral("/dev/sda"), error);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(error, 0);
    alignas(ScanBufferAlignment) static quint8 buffer[4096];
    // Eight sectors from 992 reach 999 and succeed; the next read starts on the unreadable sector
    // 1000.
    EXPECT_TRUE(reader->readSectors(992, buffer, 4096));
    EXPECT_FALSE(reader->readSectors(1000, buffer, 512));
    EXPECT_TRUE(reader->stillPresent());
    // Rewriting the description without probe 0 makes the already open reader report that its
    // drive is no longer present.
    machine.write(QJsonArray { locked });
    EXPECT_FALSE(reader->stillPresent());
}
