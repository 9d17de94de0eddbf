// Writes ATA S.M.A.R.T. data blocks for drives that report their health in another form.
#include "platform/smart_data_block.h"

#include <cstring>

namespace {
constexpr int BlockSize = 512;
constexpr int FirstEntry = 2;
constexpr int EntrySize = 12;
constexpr int MaxEntries = 30;
constexpr quint64 RawLimit = (quint64(1) << 48) - 1;
} // namespace

SmartDataBlockWriter::SmartDataBlockWriter(quint8 *block)
    : m_block(block)
{
    std::memset(m_block, 0, BlockSize);
    m_block[0] = 0x01; // data structure revision, little-endian word
}

bool SmartDataBlockWriter::addAttribute(quint8 id, quint16 flags, quint8 value, quint8 worst, quint64 raw)
{
    if (m_count >= MaxEntries || id == 0)
        return false;
    quint8 *entry = m_block + FirstEntry + m_count * EntrySize;
    entry[0] = id;
    entry[1] = quint8(flags & 0xFF);
    entry[2] = quint8(flags >> 8);
    entry[3] = value;
    entry[4] = worst;
    const quint64 saturated = raw > RawLimit ? RawLimit : raw;
    for (int i = 0; i < 6; ++i)
        entry[5 + i] = quint8(saturated >> (8 * i));
    ++m_count;
    return true;
}

void SmartDataBlockWriter::finish()
{
    quint8 sum = 0;
    for (int i = 0; i < BlockSize - 1; ++i)
        sum = quint8(sum + m_block[i]);
    m_block[BlockSize - 1] = quint8(0x100 - sum);
}

quint64 temperatureRawValue(int celsius)
{
    if (celsius <= 0)
        return 0;
    // The decoder reads a raw field above 100 as tenths of a degree.
    return celsius > 100 ? quint64(celsius) * 10 : quint64(celsius);
}
