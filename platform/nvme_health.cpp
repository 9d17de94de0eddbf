// NVMe health log page to ATA S.M.A.R.T. data block.
#include "platform/nvme_health.h"

#include "platform/smart_data_block.h"

namespace {

constexpr int CriticalWarning = 0;
constexpr int CompositeTemperature = 1;
constexpr int PercentageUsed = 5;
constexpr int PowerCycles = 112;
constexpr int PowerOnHours = 128;
constexpr int MediaErrors = 160;
constexpr int KelvinOffset = 273;

// The log's counters are 128-bit little-endian; anything past 64 bits saturates.
quint64 counter128(const quint8 *field)
{
    for (int i = 8; i < 16; ++i)
        if (field[i] != 0)
            return ~quint64(0);
    quint64 value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | field[i];
    return value;
}

} // namespace

int nvmeHealthToSmartBlock(const quint8 *log, quint8 *block)
{
    SmartDataBlockWriter writer(block);
    const int kelvin = log[CompositeTemperature] | (log[CompositeTemperature + 1] << 8);
    // Zero means the controller reports no composite temperature.
    if (kelvin != 0)
        writer.addAttribute(194, AdvisoryGaugeFlags, 100, 100, temperatureRawValue(kelvin - KelvinOffset));
    writer.addAttribute(9, AdvisoryCounterFlags, 100, 100, counter128(log + PowerOnHours));
    writer.addAttribute(12, AdvisoryCounterFlags, 100, 100, counter128(log + PowerCycles));
    writer.addAttribute(187, AdvisoryCounterFlags, 100, 100, counter128(log + MediaErrors));
    // Percentage used may exceed 100; the normalized value stops at 0. A worn-out drive then
    // falls under the value limits of the health check, hence a pre-failure attribute.
    const int used = log[PercentageUsed];
    const quint8 remaining = quint8(used >= 100 ? 0 : 100 - used);
    writer.addAttribute(233, PreFailureGaugeFlags, remaining, remaining, quint64(used));
    writer.finish();
    return log[CriticalWarning] != 0 ? 1 : 0;
}
