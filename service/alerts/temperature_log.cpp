// Writing temperature records one at a time and selecting a time range of them in large blocks.
#include "service/alerts/temperature_log.h"

#include "common/date_time12.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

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

char *moveRun(char *to, const char *from, const char *end)
{
    const size_t length = size_t(end - from);
    if (to != from)
        std::memmove(to, from, length);
    return to + length;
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

QByteArray readTemperatureHistory(const QString &logPath, const QDateTime &start, const QDateTime &end)
{
    qint64 startKey = 0;
    qint64 endKey = 0;
    if (!boundTimeKey(start, startKey) || !boundTimeKey(end, endKey))
        return {};
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};

    // Blocks are read straight into the result behind the records already selected, and the selected records of
    // each block are moved down to join them; a range that takes every record moves nothing.
    QByteArray history;
    history.reserve(int(qMin(file.size(), MaxTemperatureHistoryBytes) + ReadBlockSize + TemperatureRecordSize));
    qint64 selected = 0; // bytes of selected records at the front of history
    qint64 pending = 0; // bytes of an incomplete record right behind them
    bool endPassed = false;
    while (!endPassed && selected < MaxTemperatureHistoryBytes) {
        history.resize(int(selected + pending + ReadBlockSize));
        char *const window = history.data() + selected;
        const qint64 got = file.read(window + pending, ReadBlockSize);
        if (got <= 0)
            break; // end of file or a read error; an incomplete record left over is ignored
        const qint64 available = pending + got;
        const char *const recordsEnd = window + (available - available % TemperatureRecordSize);

        char *out = window;
        const char *runStart = nullptr;
        const char *record = window;
        for (; record < recordsEnd; record += TemperatureRecordSize) {
            bool take = false;
            if (hasTimeFields(record)) {
                const qint64 key = recordTimeKey(record);
                if (key > endKey) {
                    endPassed = true; // the first record later than the end closes the range
                    break;
                }
                take = key >= startKey;
            }
            if (take) {
                if (!runStart)
                    runStart = record;
            } else if (runStart) {
                out = moveRun(out, runStart, record);
                runStart = nullptr;
            }
        }
        if (runStart)
            out = moveRun(out, runStart, record);
        selected = out - history.data();
        pending = available % TemperatureRecordSize;
        if (!endPassed && pending > 0)
            std::memmove(out, recordsEnd, size_t(pending));
    }
    history.resize(int(qMin(selected, MaxTemperatureHistoryBytes)));
    if (history.capacity() > 2 * history.size() + ReadBlockSize)
        history.squeeze();
    return history;
}

bool temperatureHistory(const QString &serviceDirectory, const QStringList &fields, QString &history)
{
    if (fields.size() < 3)
        return false;
    const QByteArray records = readTemperatureHistory(
        serviceDirectory + TemperatureLogName, parseDateTime12(fields.at(1)), parseDateTime12(fields.at(2)));
    history = QString::fromLatin1(records);
    return true;
}
