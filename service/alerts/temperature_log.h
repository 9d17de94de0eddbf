// The temperature log: one 8-byte record per drive and health check, and the GSTATD / GSTATR history over it.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

inline const QString TemperatureLogName = QStringLiteral("temperature.log");
constexpr int TemperatureRecordSize = 8;
// Each field is stored as one byte, value + 33; values up to 94 stay printable ASCII.
constexpr int TemperatureFieldOffset = 33;
constexpr int TemperatureFieldMax = 255 - TemperatureFieldOffset;
constexpr int TemperatureYearBase = 1967; // the year byte is year - 1967
// The largest history one streamed reply carries: the reply's length field (8 hex digits) counts at most 4 Gi - 1
// characters, and every record byte may take two bytes of UTF-8 ("STATD]![" ahead of them). About 768 MiB, a
// hundred years of ten drives at the default interval.
constexpr qint64 MaxTemperatureHistoryBytes = ((qint64(0xFFFFFFFF) - 10) / 8 * 3 - 8) / 2 / 8 * 8;
// The largest history built whole in memory (readTemperatureHistory, temperatureHistory).
constexpr qint64 MaxWholeHistoryBytes = qint64(128) << 20;

// The eight bytes of a record stamped with the given local wall-clock time. False when a field cannot be stored in
// one byte: the year outside 1967 to 2222, the drive index or the temperature outside 0 to 222.
bool encodeTemperatureRecord(const QDateTime &localTime, qint32 driveIndex, qint32 temperature, char *record);

// Appends one record stamped with the current local time to serviceDirectory + "temperature.log". A record that
// cannot be stored or whose file cannot be opened is dropped without notice.
void appendTemperatureRecord(const QString &serviceDirectory, qint32 driveIndex, qint32 temperature);
// The same with the file path and the time given.
void appendTemperatureRecordAt(
    const QString &logPath, const QDateTime &localTime, qint32 driveIndex, qint32 temperature);

// The records of the log at logPath whose time lies from start to end inclusive, verbatim and in file order. The scan
// starts at the beginning of the file and ends at the first record later than end; records compare by their
// wall-clock fields, and a record whose fields are no date and time is passed over. Empty when the file cannot be
// read or a bound is no valid date and time.
QByteArray readTemperatureHistory(const QString &logPath, const QDateTime &start, const QDateTime &end);

// The history text of a GSTATD or GSTATR request (fields[0] the keyword, fields[1] and fields[2] the "yyMMddhhmmss"
// bounds): what follows "STATD]![" or "STATR]![" in the reply. Each byte becomes the character of the same code, so
// codes above 127 reach the console unchanged. False, without touching the fields, for a request with fewer than
// three fields: it is malformed and is answered like any other malformed command.
bool temperatureHistory(const QString &serviceDirectory, const QStringList &fields, QString &history);

// The records of one history request, handed out in blocks with bounded memory. Construction reads the log once to
// count the selection (its size decides the reply's length field); readNext then delivers exactly those records,
// also while the log grows, reading no further than the first pass ended.
class TemperatureHistoryReader {
public:
    TemperatureHistoryReader(const QString &logPath, const QDateTime &start, const QDateTime &end,
        qint64 maxRecordBytes = MaxTemperatureHistoryBytes, qint64 blockSize = qint64(256) << 10);
    ~TemperatureHistoryReader();
    TemperatureHistoryReader(const TemperatureHistoryReader &) = delete;
    TemperatureHistoryReader &operator=(const TemperatureHistoryReader &) = delete;

    // The bytes of the selected records, and how many of them have a code above 127 (two bytes in UTF-8).
    qint64 recordBytes() const { return m_recordBytes; }
    qint64 highCodeBytes() const { return m_highCodes; }
    qint64 deliveredBytes() const { return m_delivered; }
    // Appends the next selected records (at most one block); false when none are left, or when the log was cut
    // short under the reader so that fewer came than counted (deliveredBytes() < recordBytes()).
    bool readNext(QByteArray &out);
    // Frees the read buffer until the next readNext: a reply that waits for its client holds no block.
    void releaseBuffer();

private:
    struct Scan;
    std::unique_ptr<Scan> m_scan;
    qint64 m_recordBytes = 0;
    qint64 m_highCodes = 0;
    qint64 m_delivered = 0;
};
