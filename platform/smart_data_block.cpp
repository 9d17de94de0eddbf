// Writes ATA S.M.A.R.T. data blocks for drives that report their health in another form.
#include "platform/smart_data_block.h"

#include "common/smart_block_layout.h"

#include <cstring>

namespace {
constexpr quint64 RawLimit = (quint64(1) << (8 * SmartEntryRawSize)) - 1;
} // namespace

SmartDataBlockWriter::SmartDataBlockWriter(quint8 *block)
    : m_block(block)
{
    std::memset(m_block, 0, SmartBlockSize);
    m_block[SmartRevisionOffset] = 0x01; // data structure revision, little-endian word
}

bool SmartDataBlockWriter::addAttribute(quint8 id, quint16 flags, quint8 value, quint8 worst, quint64 raw)
{
    if (m_count >= SmartEntryCount || id == 0)
        return false;
    quint8 *entry = m_block + smartEntryOffset(m_count);
    entry[SmartEntryIdOffset] = id;
    entry[SmartEntryFlagsOffset] = quint8(flags & 0xFF);
    entry[SmartEntryFlagsOffset + 1] = quint8(flags >> 8);
    entry[SmartEntryValueOffset] = value;
    entry[SmartEntryWorstOffset] = worst;
    const quint64 saturated = raw > RawLimit ? RawLimit : raw;
    for (int i = 0; i < SmartEntryRawSize; ++i)
        entry[SmartEntryRawOffset + i] = quint8(saturated >> (8 * i));
    ++m_count;
    return true;
}

void SmartDataBlockWriter::finish()
{
    m_block[SmartChecksumOffset] = smartBlockChecksum(m_block);
}

quint64 temperatureRawValue(int celsius)
{
    if (celsius <= 0)
        return 0;
    // The decoder reads a raw field above 100 as tenths of a degree.
    return celsius > 100 ? quint64(celsius) * 10 : quint64(celsius);
}
