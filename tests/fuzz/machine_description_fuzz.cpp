// Fuzzes the reader of simulated machine descriptions: it either fails with a reason and an empty
// machine, or yields a machine inside the documented limits.
#include "fuzz_check.h"
#include "platform/simulated_machine_description.h"

#include <QDir>
#include <QSet>
#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The whole input is the JSON text; its size is cast to int for QByteArray.
    const QByteArray json(reinterpret_cast<const char *>(data), static_cast<int>(size));
    SimulatedMachine machine;
    QString error;
    // Image paths are only resolved here, never opened, so any base directory serves.
    const bool parsed = parseSimulatedMachine(json, QDir::tempPath(), machine, error);
    // A rejection must leave no partial result behind: no drives, no volumes and a non-empty
    // reason.
    if (!parsed) {
        fuzzCheck(!error.isEmpty(), "a rejected description says why");
        fuzzCheck(machine.drives.isEmpty() && machine.volumes.isEmpty(), "a rejected description yields no machine");
        return 0;
    }
    fuzzCheck(error.isEmpty(), "an accepted description reports no error", error);
    // Collects the probe numbers seen so far; a number that repeats fails the next check.
    QSet<int> probes;
    for (const SimulatedDrive &drive : machine.drives) {
        fuzzCheck(!probes.contains(drive.probeNumber), "probe numbers are unique");
        probes.insert(drive.probeNumber);
        // Compares addresses, so the lookup must return a pointer into machine.drives itself.
        fuzzCheck(machine.driveByProbe(drive.probeNumber) == &drive, "a drive is found by its probe number");
        // The unsigned size must fit a signed 64-bit count.
        fuzzCheck(drive.sizeBytes <= quint64(std::numeric_limits<qint64>::max()), "a drive's size is in range",
            QString::number(drive.sizeBytes));
        fuzzCheck(drive.smart.attributes.size() <= 30, "at most 30 attributes");
        fuzzCheck(drive.hangSeconds >= 0 && drive.hangSeconds <= MaxHangSeconds, "the hang is bounded");
        // Each block is either absent (empty) or exactly AtaBlockSize bytes, never partial.
        fuzzCheck(drive.identify.block.isEmpty() || drive.identify.block.size() == AtaBlockSize,
            "an identify block is whole");
        fuzzCheck(
            drive.smart.dataBlock.isEmpty() || drive.smart.dataBlock.size() == AtaBlockSize, "a data block is whole");
        fuzzCheck(drive.smart.thresholdBlock.isEmpty() || drive.smart.thresholdBlock.size() == AtaBlockSize,
            "a threshold block is whole");
        // 0xFFFFFFFFFFFF is 2^48 - 1, the largest 48-bit value.
        for (const SimulatedAttribute &attribute : drive.smart.attributes)
            fuzzCheck(attribute.raw <= 0xFFFFFFFFFFFFull, "a raw value holds 48 bits");
    }
    return 0;
}
