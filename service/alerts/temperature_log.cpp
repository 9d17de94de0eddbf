// Writing temperature records one at a time and selecting a time range of them in large blocks.
#include "service/alerts/temperature_log.h"

#include "common/date_time12.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>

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

// Reads the log front to back in large blocks and hands every run of selected records to takeRun(begin, length),
// in file order. Most blocks lie wholly inside or wholly before the range; a branch-free pass over the block finds
// those, and only the blocks that hold a boundary, a record out of order or a damaged record are walked record by
// record. takeRun returns false once it wants no more.
template <typename TakeRun>
void scanTemperatureLog(const QString &logPath, const QDateTime &start, const QDateTime &end, TakeRun &&takeRun)
{
    qint64 startKey = 0;
    qint64 endKey = 0;
    if (!boundTimeKey(start, startKey) || !boundTimeKey(end, endKey))
        return;
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return;

    QByteArray buffer(int(ReadBlockSize), Qt::Uninitialized);
    char *const block = buffer.data();
    qint64 pending = 0; // bytes of an incomplete record carried to the front of the next block
    for (;;) {
        const qint64 got = file.read(block + pending, ReadBlockSize - pending);
        if (got <= 0)
            return; // end of file or a read error; an incomplete record left over is ignored
        const qint64 available = pending + got;
        const qint64 wholeBytes = available - available % TemperatureRecordSize;
        const char *const recordsEnd = block + wholeBytes;

        const BlockBounds bounds = blockBounds(block, wholeBytes);
        const bool allTaken = bounds.timeFieldsValid && bounds.lowestKey >= startKey && bounds.highestKey <= endKey;
        // Wholly before the start and not after the end: nothing to take, nothing that ends the range.
        const bool allPassed = bounds.highestKey < startKey && bounds.highestKey <= endKey;
        if (allTaken) {
            if (wholeBytes > 0 && !takeRun(block, wholeBytes))
                return;
        } else if (!allPassed) {
            const char *runStart = nullptr;
            for (const char *record = block; record < recordsEnd; record += TemperatureRecordSize) {
                bool take = false;
                if (hasTimeFields(record)) {
                    const qint64 key = recordTimeKey(record);
                    if (key > endKey) {
                        // The first record later than the end closes the range.
                        if (runStart)
                            takeRun(runStart, record - runStart);
                        return;
                    }
                    take = key >= startKey;
                }
                if (take) {
                    if (!runStart)
                        runStart = record;
                } else if (runStart) {
                    if (!takeRun(runStart, record - runStart))
                        return;
                    runStart = nullptr;
                }
            }
            if (runStart && !takeRun(runStart, recordsEnd - runStart))
                return;
        }
        pending = available - wholeBytes;
        if (pending > 0)
            std::memmove(block, recordsEnd, size_t(pending));
    }
}

// The room for a history: the whole log at most, never beyond the reply limit. Reserved address space is only
// touched as records arrive.
// Room for one block at first: most requests ask for a few weeks of a log of years, so the
// text grows only as far as the answer does.
qint64 historyCapacity(const QString &logPath)
{
    return qMin(QFileInfo(logPath).size(), qint64(ReadBlockSize));
}

} // namespace

QByteArray readTemperatureHistory(const QString &logPath, const QDateTime &start, const QDateTime &end)
{
    QByteArray history;
    history.reserve(int(historyCapacity(logPath)));
    scanTemperatureLog(logPath, start, end, [&history](const char *run, qint64 length) {
        const qint64 room = MaxTemperatureHistoryBytes - history.size();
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
            const qint64 room = MaxTemperatureHistoryBytes - history.size();
            history.append(QLatin1String(run, int(qMin(length, room))));
            return length < room;
        });
    if (history.capacity() > 2 * history.size() + ReadBlockSize)
        history.squeeze();
    return true;
}
