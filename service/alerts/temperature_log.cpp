// Writing temperature records one at a time and selecting a time range of them in large blocks.
#include "service/alerts/temperature_log.h"

#include "common/date_time12.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr qint64 ReadBlockSize = qint64(1) << 20;

constexpr quint64 byteAt(int position, quint64 value)
{
    return value << (8 * position);
}

// Month, day, hour, minute and second (bytes 1 to 5) of a record loaded little-endian: their high bits, their
// lowest valid codes, and their highest valid codes with the high bit added. The other bytes may hold any code.
constexpr quint64 TimeFieldHighBits
    = byteAt(1, 0x80) | byteAt(2, 0x80) | byteAt(3, 0x80) | byteAt(4, 0x80) | byteAt(5, 0x80);
constexpr quint64 LowestTimeCodes
    = byteAt(1, 33 + 1) | byteAt(2, 33 + 1) | byteAt(3, 33) | byteAt(4, 33) | byteAt(5, 33);
constexpr quint64 HighestTimeCodes = byteAt(0, 0xFF) | byteAt(1, 0x80 | (33 + 12)) | byteAt(2, 0x80 | (33 + 31))
    | byteAt(3, 0x80 | (33 + 23)) | byteAt(4, 0x80 | (33 + 59)) | byteAt(5, 0x80 | (33 + 59)) | byteAt(6, 0xFF)
    | byteAt(7, 0xFF);

// True when month 1-12, day 1-31, hour 0-23, minute and second 0-59: all five bytes checked at once. With every
// checked byte below 128 neither subtraction borrows across bytes, so each high bit answers for its own byte.
bool hasTimeFields(const char *record)
{
    const quint64 x = qFromLittleEndian<quint64>(record);
    const quint64 notBelow = ((x | TimeFieldHighBits) - LowestTimeCodes) & TimeFieldHighBits;
    const quint64 notAbove = (HighestTimeCodes - x) & TimeFieldHighBits;
    return (x & TimeFieldHighBits) == 0 && notBelow == TimeFieldHighBits && notAbove == TimeFieldHighBits;
}

// The six time bytes as one number that orders like the wall-clock time they hold.
qint64 recordTimeKey(const char *record)
{
    return qint64(qFromBigEndian<quint64>(record) >> 16);
}

// The same number for a bound, built from its wall-clock fields so that a bound inside a daylight-saving gap still
// compares; false when the fields are no date and time. Years far outside the log's range are pinned just outside it.
bool boundTimeKey(const QDateTime &bound, qint64 &key)
{
    const QDate date = bound.date();
    const QTime time = bound.time();
    if (!date.isValid() || !time.isValid())
        return false;
    const qint64 yearCode = qBound(-1, date.year() - TemperatureYearBase, 256);
    const int codes[] = { date.month(), date.day(), time.hour(), time.minute(), time.second() };
    key = yearCode;
    for (const int value : codes)
        key = key * 256 + value + TemperatureFieldOffset;
    return true;
}

// What a whole block of records can be judged by without looking at each one: the lowest and the highest code at
// each of the eight byte positions. Every record's time key lies between the keys built from them, and every record's
// time fields are valid when the lowest and highest codes are.
struct BlockBounds {
    qint64 lowestKey;
    qint64 highestKey;
    bool timeFieldsValid;
};

BlockBounds blockBounds(const char *records, qint64 bytes)
{
    quint8 lowest[16];
    quint8 highest[16];
    const auto *codes = reinterpret_cast<const quint8 *>(records);
    const qint64 pairBytes = bytes - bytes % 16;
#if defined(__SSE2__)
    // Two records per register; two registers per step so that the minimum and maximum chains overlap.
    __m128i low0 = _mm_set1_epi8(char(0xFF));
    __m128i low1 = low0;
    __m128i high0 = _mm_setzero_si128();
    __m128i high1 = high0;
    qint64 i = 0;
    for (; i + 32 <= pairBytes; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(codes + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(codes + i + 16));
        low0 = _mm_min_epu8(low0, a);
        high0 = _mm_max_epu8(high0, a);
        low1 = _mm_min_epu8(low1, b);
        high1 = _mm_max_epu8(high1, b);
    }
    if (i < pairBytes) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(codes + i));
        low0 = _mm_min_epu8(low0, a);
        high0 = _mm_max_epu8(high0, a);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(lowest), _mm_min_epu8(low0, low1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(highest), _mm_max_epu8(high0, high1));
#else
    std::memset(lowest, 0xFF, sizeof lowest);
    std::memset(highest, 0, sizeof highest);
    for (qint64 i = 0; i < pairBytes; i += 16) {
        for (int lane = 0; lane < 16; ++lane) {
            lowest[lane] = qMin(lowest[lane], codes[i + lane]);
            highest[lane] = qMax(highest[lane], codes[i + lane]);
        }
    }
#endif
    for (int lane = 0; lane < 8; ++lane) {
        if (pairBytes < bytes) { // one record left over
            lowest[lane] = qMin(lowest[lane], codes[pairBytes + lane]);
            highest[lane] = qMax(highest[lane], codes[pairBytes + lane]);
        }
        lowest[lane] = qMin(lowest[lane], lowest[lane + 8]);
        highest[lane] = qMax(highest[lane], highest[lane + 8]);
    }
    char low[TemperatureRecordSize];
    char high[TemperatureRecordSize];
    std::memcpy(low, lowest, TemperatureRecordSize);
    std::memcpy(high, highest, TemperatureRecordSize);
    // Every record's codes lie between the two corners, so when both corners pass the field check, every record does.
    const bool valid = hasTimeFields(low) && hasTimeFields(high);
    return { recordTimeKey(low), recordTimeKey(high), valid };
}

} // namespace

bool encodeTemperatureRecord(const QDateTime &localTime, qint32 driveIndex, qint32 temperature, char *record)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    const int yearCode = date.year() - TemperatureYearBase;
    if (!date.isValid() || !time.isValid() || yearCode < 0 || yearCode > 255)
        return false;
    if (driveIndex < 0 || driveIndex > TemperatureFieldMax || temperature < 0 || temperature > TemperatureFieldMax)
        return false;
    const int values[]
        = { date.month(), date.day(), time.hour(), time.minute(), time.second(), driveIndex, temperature };
    record[0] = char(quint8(yearCode));
    for (int i = 0; i < 7; ++i)
        record[i + 1] = char(quint8(values[i] + TemperatureFieldOffset));
    return true;
}

void appendTemperatureRecord(const QString &serviceDirectory, qint32 driveIndex, qint32 temperature)
{
    appendTemperatureRecordAt(
        serviceDirectory + TemperatureLogName, QDateTime::currentDateTime(), driveIndex, temperature);
}

void appendTemperatureRecordAt(
    const QString &logPath, const QDateTime &localTime, qint32 driveIndex, qint32 temperature)
{
    char record[TemperatureRecordSize];
    if (!encodeTemperatureRecord(localTime, driveIndex, temperature, record))
        return;
    QFile file(logPath);
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
        return;
    // A write cut short earlier (disk full, power loss) leaves a fragment that would shift every later record off
    // the 8-byte grid; cut it off before appending.
    const qint64 size = file.size();
    if (size % TemperatureRecordSize != 0)
        file.resize(size - size % TemperatureRecordSize);
    // One write in append mode: another writer's record never lands inside this one.
    file.write(record, TemperatureRecordSize);
}

namespace {

// Reads the log front to back in blocks and hands every run of selected records to takeRun(begin, length, offset)
// (offset: the run's position in the file), in file order, one block per call of nextBlock. Most blocks lie wholly
// inside or wholly before the range; a branch-free pass over the block finds those, and only the blocks that hold a
// boundary, a record out of order or a damaged record are walked record by record. takeRun returns false once it
// wants no more. Only the first `limit` bytes of the file are read.
class LogScanner {
public:
    // from: where to start reading; only a position before which nothing is selected and nothing ends the range.
    LogScanner(const QString &logPath, const QDateTime &start, const QDateTime &end, qint64 blockSize,
        qint64 limit = std::numeric_limits<qint64>::max(), qint64 from = 0)
        : m_file(logPath)
        , m_blockSize(blockSize)
        , m_limit(limit)
        , m_blockOffset(from)
    {
        m_done = !boundTimeKey(start, m_startKey) || !boundTimeKey(end, m_endKey)
            || !m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || (from > 0 && !m_file.seek(from));
    }

    // Frees the block between calls; the few bytes of an incomplete record are kept aside.
    void releaseBuffer()
    {
        if (m_buffer.isEmpty())
            return;
        m_carry = QByteArray(m_buffer.constData(), int(m_pending));
        m_buffer = QByteArray();
    }

    // False once the scan has ended (end of the range, of the file or of the limit, or a read error).
    template <typename TakeRun> bool nextBlock(TakeRun &&takeRun)
    {
        if (m_done)
            return false;
        if (m_buffer.isEmpty()) {
            m_buffer.resize(int(m_blockSize));
            std::memcpy(m_buffer.data(), m_carry.constData(), size_t(m_carry.size()));
            m_carry.clear();
        }
        char *const block = m_buffer.data();
        const qint64 wanted = qMin(m_blockSize - m_pending, m_limit - (m_blockOffset + m_pending));
        const qint64 got = wanted > 0 ? m_file.read(block + m_pending, wanted) : 0;
        if (got <= 0) {
            m_done = true; // an incomplete record left over is ignored
            return false;
        }
        const qint64 available = m_pending + got;
        const qint64 wholeBytes = available - available % TemperatureRecordSize;
        const char *const recordsEnd = block + wholeBytes;
        const auto take
            = [&](const char *run, qint64 length) { return takeRun(run, length, m_blockOffset + (run - block)); };

        const BlockBounds bounds = blockBounds(block, wholeBytes);
        const bool allTaken = bounds.timeFieldsValid && bounds.lowestKey >= m_startKey && bounds.highestKey <= m_endKey;
        // Wholly before the start and not after the end: nothing to take, nothing that ends the range.
        const bool allPassed = bounds.highestKey < m_startKey && bounds.highestKey <= m_endKey;
        if (allTaken) {
            if (wholeBytes > 0 && !take(block, wholeBytes))
                return finish();
        } else if (!allPassed) {
            const char *runStart = nullptr;
            for (const char *record = block; record < recordsEnd; record += TemperatureRecordSize) {
                bool taken = false;
                if (hasTimeFields(record)) {
                    const qint64 key = recordTimeKey(record);
                    if (key > m_endKey) {
                        // The first record later than the end closes the range.
                        if (runStart)
                            take(runStart, record - runStart);
                        return finish();
                    }
                    taken = key >= m_startKey;
                }
                if (taken) {
                    if (!runStart)
                        runStart = record;
                } else if (runStart) {
                    if (!take(runStart, record - runStart))
                        return finish();
                    runStart = nullptr;
                }
            }
            if (runStart && !take(runStart, recordsEnd - runStart))
                return finish();
        }
        m_pending = available - wholeBytes;
        m_blockOffset += wholeBytes;
        if (m_pending > 0)
            std::memmove(block, recordsEnd, size_t(m_pending));
        return true;
    }

private:
    bool finish()
    {
        m_done = true;
        return false;
    }

    QFile m_file;
    QByteArray m_buffer;
    QByteArray m_carry; // the incomplete record while the block is freed
    qint64 m_blockSize;
    qint64 m_limit;
    qint64 m_startKey = 0;
    qint64 m_endKey = 0;
    qint64 m_blockOffset; // the file position of the block's first byte
    qint64 m_pending = 0; // bytes of an incomplete record carried to the front of the next block
    bool m_done = false;
};

template <typename TakeRun>
void scanTemperatureLog(const QString &logPath, const QDateTime &start, const QDateTime &end, TakeRun &&takeRun)
{
    LogScanner scanner(logPath, start, end, ReadBlockSize);
    const auto take = [&takeRun](const char *run, qint64 length, qint64) { return takeRun(run, length); };
    while (scanner.nextBlock(take)) { }
}

// Codes above 127 in a run: each becomes two bytes in UTF-8.
qint64 countHighCodes(const char *bytes, qint64 size)
{
    qint64 count = 0;
    qint64 i = 0;
#if defined(__SSE2__)
    // Per-lane counters of up to 255 each, summed across lanes before they could overflow.
    const __m128i zero = _mm_setzero_si128();
    while (i + 16 <= size) {
        __m128i lanes = zero;
        const qint64 end = qMin(size - size % 16, i + 255 * 16);
        for (; i < end; i += 16)
            lanes = _mm_sub_epi8(
                lanes, _mm_cmplt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i)), zero));
        const __m128i sums = _mm_sad_epu8(lanes, zero);
        count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
#endif
    for (; i < size; ++i)
        count += quint8(bytes[i]) >> 7;
    return count;
}

// Room for one block at first: most requests ask for a few weeks of a log of years, so the
// text grows only as far as the answer does.
qint64 historyCapacity(const QString &logPath)
{
    return qMin(QFileInfo(logPath).size(), qint64(ReadBlockSize));
}

} // namespace

struct TemperatureHistoryReader::Scan {
    Scan(const QString &logPath, const QDateTime &start, const QDateTime &end, qint64 blockSize, qint64 limit,
        qint64 from)
        : scanner(logPath, start, end, blockSize, limit, from)
    {
    }
    LogScanner scanner;
};

TemperatureHistoryReader::TemperatureHistoryReader(
    const QString &logPath, const QDateTime &start, const QDateTime &end, qint64 maxRecordBytes, qint64 blockSize)
{
    // The first pass counts; the selection it found lies from scanStart to scanEnd in the file, so the second pass
    // reads only that part and repeats exactly the same records however the log grows in between.
    maxRecordBytes -= maxRecordBytes % TemperatureRecordSize;
    qint64 scanStart = -1;
    qint64 scanEnd = 0;
    LogScanner counter(logPath, start, end, ReadBlockSize);
    const auto count = [&](const char *run, qint64 length, qint64 offset) {
        const qint64 taken = qMin(length, maxRecordBytes - m_recordBytes);
        m_recordBytes += taken;
        m_highCodes += countHighCodes(run, taken);
        if (scanStart < 0)
            scanStart = offset;
        scanEnd = offset + taken;
        return m_recordBytes < maxRecordBytes;
    };
    while (counter.nextBlock(count)) { }
    m_scan = std::make_unique<Scan>(logPath, start, end, blockSize, scanEnd, qMax<qint64>(0, scanStart));
}

TemperatureHistoryReader::~TemperatureHistoryReader() = default;

void TemperatureHistoryReader::releaseBuffer()
{
    m_scan->scanner.releaseBuffer();
}

bool TemperatureHistoryReader::readNext(QByteArray &out)
{
    if (m_delivered >= m_recordBytes)
        return false;
    const auto take = [&](const char *run, qint64 length, qint64) {
        const qint64 taken = qMin(length, m_recordBytes - m_delivered);
        out.append(run, int(taken));
        m_delivered += taken;
        return m_delivered < m_recordBytes;
    };
    const qint64 before = m_delivered;
    while (m_delivered == before && m_scan->scanner.nextBlock(take)) { }
    return m_delivered > before;
}

QByteArray readTemperatureHistory(const QString &logPath, const QDateTime &start, const QDateTime &end)
{
    QByteArray history;
    history.reserve(int(historyCapacity(logPath)));
    scanTemperatureLog(logPath, start, end, [&history](const char *run, qint64 length) {
        const qint64 room = MaxWholeHistoryBytes - history.size();
        history.append(run, int(qMin(length, room)));
        return length < room;
    });
    if (history.capacity() > 2 * history.size() + ReadBlockSize)
        history.squeeze();
    return history;
}

bool temperatureHistory(const QString &serviceDirectory, const QStringList &fields, QString &history)
{
    if (fields.size() < 3)
        return false;
    const QString logPath = serviceDirectory + TemperatureLogName;
    // Built straight from the blocks read: each byte becomes the character of the same code.
    history.clear();
    history.reserve(int(historyCapacity(logPath)));
    scanTemperatureLog(logPath, parseDateTime12(fields.at(1)), parseDateTime12(fields.at(2)),
        [&history](const char *run, qint64 length) {
            const qint64 room = MaxWholeHistoryBytes - history.size();
            history.append(QLatin1String(run, int(qMin(length, room))));
            return length < room;
        });
    if (history.capacity() > 2 * history.size() + ReadBlockSize)
        history.squeeze();
    return true;
}
