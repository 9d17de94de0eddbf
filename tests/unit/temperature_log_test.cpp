/*
 * Tests the 8-byte temperature log: encoding one record, appending to the log file, and the range
 * query. The query is tested both as readTemperatureHistory on a path and as temperatureHistory
 * answering a request line. A record holds the year minus 2000, then month, day, hour, minute,
 * second, drive index and temperature, each stored as its value plus 33 in one byte.
 * selectOneByOne restates the query record by record and serves as the oracle for a large
 * generated log. The fixture gives each test its own temporary service directory: plant writes raw
 * bytes and logBytes reads them back.
 */
#include "common/date_time12.h"
#include "common/scramble.h"
#include "service/alerts/temperature_log.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a local-time QDateTime, the kind of time that records are encoded from.
QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// A refused encoding yields an empty array, so comparing it with an expected record fails visibly.
QByteArray record(const QDateTime &time, int driveIndex, int temperature)
{
    char bytes[TemperatureRecordSize];
    if (!encodeTemperatureRecord(time, driveIndex, temperature, bytes))
        return {};
    return QByteArray(bytes, TemperatureRecordSize);
}

// The query rule one record at a time: the oracle for the block-wise scan.
QByteArray selectOneByOne(const QByteArray &log, const QDateTime &start, const QDateTime &end)
{
    // The tuple's lexicographic order is chronological order, so records compare field by field
    // without building a QDateTime.
    const auto fields = [](const QDate &d, const QTime &t) {
        return std::make_tuple(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    };
    const auto from = fields(start.date(), start.time());
    const auto to = fields(end.date(), end.time());
    QByteArray selected;
    // Only whole 8-byte records are examined; a trailing fragment is ignored.
    for (int offset = 0; offset + 8 <= log.size(); offset += 8) {
        const auto code = [&](int i) { return int(quint8(log[offset + i])) - 33; };
        const int year = code(0) + 2000, month = code(1), day = code(2);
        const int hour = code(3), minute = code(4), second = code(5);
        // A record with any field out of range is skipped and does not end the scan. The day is
        // checked only against 31, not against its month, and the year is not checked at all.
        if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59
            || second < 0 || second > 59)
            continue;
        const auto time = std::make_tuple(year, month, day, hour, minute, second);
        // The first valid record later than the end stops the scan, so records after it are never
        // returned even if they fall inside the range. Both bounds are inclusive.
        if (to < time)
            break;
        if (!(time < from))
            selected += log.mid(offset, 8);
    }
    return selected;
}

class TemperatureLog : public ::testing::Test {
protected:
    QTemporaryDir directory;
    QString serviceDirectory;
    QString logPath;

    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        // The trailing slash is needed because the log name is appended to the directory by plain
        // concatenation.
        serviceDirectory = directory.path() + QLatin1Char('/');
        logPath = serviceDirectory + TemperatureLogName;
    }
    void plant(const QByteArray &bytes)
    {
        QFile file(logPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray logBytes() const
    {
        QFile file(logPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The history text of a request line's fields; "<refused>" when the request is refused.
    QString history(const QStringList &fields)
    {
        // The placeholder stays in the text when an accepted request writes nothing to it.
        QString text = QStringLiteral("<untouched>");
        return temperatureHistory(serviceDirectory, fields, text) ? text : QStringLiteral("<refused>");
    }
};

} // namespace

TEST_F(TemperatureLog, RecordLayout)
{
    EXPECT_EQ(record(at(2024, 12, 31, 23, 59, 59), 1, 40), QByteArray("9-@8\\\\\"I"));
    // For 2000-01-01 00:00:00, drive 0 and temperature 0, every field is 0 except month and day,
    // which are 1. The record is therefore one byte 33, two bytes 34 and five bytes 33.
    EXPECT_EQ(record(at(2000, 1, 1, 0, 0, 0), 0, 0), QByteArray("!\"\"!!!!!"));
    // Values of 95 and more use the byte codes above 127.
    EXPECT_EQ(record(at(2024, 1, 1, 0, 0, 0), 0, 100).at(7), char(133));
    // 222 is the largest storable value: 222 plus 33 gives 255, the top of a byte, so both bytes
    // are 0xff.
    EXPECT_EQ(record(at(2024, 1, 1, 0, 0, 0), 222, 222).right(2), QByteArray("\xff\xff"));

    char bytes[TemperatureRecordSize];
    // Drive indexes and temperatures must lie in 0..222, so -1, 223 and -3 are refused.
    EXPECT_FALSE(encodeTemperatureRecord(at(2024, 1, 1, 0, 0, 0), -1, 40, bytes));
    EXPECT_FALSE(encodeTemperatureRecord(at(2024, 1, 1, 0, 0, 0), 223, 40, bytes));
    EXPECT_FALSE(encodeTemperatureRecord(at(2024, 1, 1, 0, 0, 0), 0, 223, bytes));
    EXPECT_FALSE(encodeTemperatureRecord(at(2024, 1, 1, 0, 0, 0), 0, -3, bytes));
    // With the year stored as year minus 2000 plus 33, the year 1966 would need byte -1 and 2223
    // would need byte 256. Neither fits in a byte, and an invalid QDateTime is refused as well.
    EXPECT_FALSE(encodeTemperatureRecord(at(1966, 12, 31, 0, 0, 0), 0, 40, bytes));
    EXPECT_FALSE(encodeTemperatureRecord(at(2223, 1, 1, 0, 0, 0), 0, 40, bytes));
    EXPECT_FALSE(encodeTemperatureRecord(QDateTime(), 0, 40, bytes));
}

TEST_F(TemperatureLog, AppendsWholeRecords)
{
    appendTemperatureRecordAt(logPath, at(2024, 3, 1, 10, 0, 0), 0, 41);
    appendTemperatureRecordAt(logPath, at(2024, 3, 1, 10, 0, 0), 1, 38);
    appendTemperatureRecordAt(logPath, at(2024, 3, 1, 10, 3, 0), 0, 300); // cannot be stored: dropped
    // Only the two encodable records remain, in call order; equal times are allowed.
    EXPECT_EQ(logBytes(), record(at(2024, 3, 1, 10, 0, 0), 0, 41) + record(at(2024, 3, 1, 10, 0, 0), 1, 38));

    // This call takes no time, so only the last two bytes are compared. '#' is 35, which gives
    // drive 2, and 'N' is 78, which gives temperature 45.
    appendTemperatureRecord(serviceDirectory, 2, 45);
    const QByteArray log = logBytes();
    ASSERT_EQ(log.size(), 24);
    EXPECT_EQ(log.mid(22), QByteArray("#N"));

    // An unusable directory loses the record quietly.
    appendTemperatureRecord(serviceDirectory + QStringLiteral("missing/"), 0, 40);
    // The missing directory is not created along the way.
    EXPECT_FALSE(QFile::exists(serviceDirectory + QStringLiteral("missing")));
}

TEST_F(TemperatureLog, AppendCutsOffAnEarlierFragment)
{
    const QByteArray first = record(at(2024, 3, 1, 10, 0, 0), 0, 41);
    // The planted log ends in a 3-byte partial record. The append drops those bytes before
    // writing, so the file stays a whole number of 8-byte records.
    plant(first + QByteArray("9$\"", 3));
    appendTemperatureRecordAt(logPath, at(2024, 3, 1, 10, 3, 0), 0, 42);
    EXPECT_EQ(logBytes(), first + record(at(2024, 3, 1, 10, 3, 0), 0, 42));
}

TEST_F(TemperatureLog, HistoryRanges)
{
    const QByteArray r1 = record(at(2023, 12, 30, 12, 0, 0), 0, 40);
    const QByteArray r2 = record(at(2023, 12, 30, 12, 0, 0), 1, 35);
    const QByteArray r3 = record(at(2023, 12, 31, 23, 59, 59), 0, 41);
    const QByteArray r4 = record(at(2024, 1, 1, 0, 0, 0), 0, 42);
    const QByteArray r5 = record(at(2024, 1, 2, 8, 30, 0), 0, 100);
    const QByteArray fragment("9$\"", 3);
    plant(r1 + r2 + r3 + r4 + r5 + fragment); // 8n + 3 bytes

    struct Case {
        const char *start;
        const char *end;
        QByteArray expected;
    };
    // Bounds are 12-character yymmddhhmmss texts. r1 and r2 share a time, so a bound at that time
    // takes both.
    const Case cases[] = {
        { "230101000000", "241231235959", r1 + r2 + r3 + r4 + r5 }, // starts before the first record
        { "231230120000", "240102083000", r1 + r2 + r3 + r4 + r5 }, // both bounds inclusive
        { "240103000000", "241231235959", {} }, // wholly after the last record
        { "230101000000", "231230115959", {} }, // wholly before the first record
        { "230101000000", "231231235959", r1 + r2 + r3 }, // ends at 23:59:59 on 31 December
        { "231231235959", "240101000000", r3 + r4 },
        { "231230120001", "240102083000", r3 + r4 + r5 },
        { "240102000000", "231230000000", {} }, // start after end
        { "231301000000", "241231235959", {} }, // month 13
        { "230101000000", "2401", {} }, // too short: no valid time
        { "", "", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " - " << c.end);
        // Unusable bounds are still accepted and give empty text, not a refusal. The request-line
        // path and the parsed-times path must agree in every case.
        EXPECT_EQ(history({ QStringLiteral("GSTATD"), c.start, c.end }), QString::fromLatin1(c.expected));
        EXPECT_EQ(readTemperatureHistory(logPath, parseDateTime12(c.start), parseDateTime12(c.end)), c.expected);
    }
}

TEST_F(TemperatureLog, HistoryRequestsWithoutBoundsAreRefused)
{
    plant(record(at(2024, 1, 1, 0, 0, 0), 0, 40));
    // A request needs both bounds: with fewer than three fields, or none at all,
    // temperatureHistory returns false. Both GSTATD and GSTATR are accepted as the first field.
    EXPECT_EQ(history({ QStringLiteral("GSTATD") }), QStringLiteral("<refused>"));
    EXPECT_EQ(history({ QStringLiteral("GSTATR"), QStringLiteral("240101000000") }), QStringLiteral("<refused>"));
    EXPECT_EQ(history({}), QStringLiteral("<refused>"));
    // Extra fields are ignored.
    EXPECT_EQ(history({ QStringLiteral("GSTATR"), QStringLiteral("240101000000"), QStringLiteral("240101000000"),
                  QStringLiteral("x") }),
        QString::fromLatin1(record(at(2024, 1, 1, 0, 0, 0), 0, 40)));
}

TEST_F(TemperatureLog, MissingLogGivesEmptyHistory)
{
    // With no log file, the request still succeeds and returns empty text.
    EXPECT_EQ(history({ QStringLiteral("GSTATD"), QStringLiteral("000101000000"), QStringLiteral("991231235959") }),
        QString());
}

TEST_F(TemperatureLog, OutOfOrderAndDamagedRecords)
{
    const QByteArray early = record(at(2024, 5, 1, 9, 0, 0), 0, 30);
    const QByteArray inside = record(at(2024, 5, 2, 9, 0, 0), 0, 31);
    const QByteArray clockBack = record(at(2024, 4, 1, 9, 0, 0), 0, 32); // before the start: passed over
    QByteArray damaged = inside;
    damaged[1] = char(33 + 13); // month 13: passed over, does not end the scan
    const QByteArray late = record(at(2024, 6, 1, 9, 0, 0), 0, 33); // ends the scan
    const QByteArray behind = record(at(2024, 5, 3, 9, 0, 0), 0, 34); // inside the range but behind the end
    plant(early + inside + clockBack + damaged + inside + late + behind);

    // Only the two copies of inside are returned. Early and clockBack lie before the start, the
    // damaged copy is skipped, and late ends the scan before behind is reached.
    EXPECT_EQ(readTemperatureHistory(logPath, at(2024, 5, 2, 0, 0, 0), at(2024, 5, 31, 0, 0, 0)), inside + inside);
}

TEST_F(TemperatureLog, HighValuesSurviveTheWire)
{
    // Drive 94 and temperature 100 both become codes above 127 after adding 33. Scrambling and
    // unscrambling the reply with step 17 checks that these codes come back as the same
    // characters.
    plant(record(at(2024, 1, 1, 0, 0, 0), 94, 100) + record(at(2024, 1, 1, 0, 0, 0), 1, 222));
    const QString text
        = history({ QStringLiteral("GSTATD"), QStringLiteral("240101000000"), QStringLiteral("240101000000") });
    const QString reply = unscrambleText(scrambleTextWithStep(QStringLiteral("STATD]![") + text, 17));
    ASSERT_EQ(reply.size(), 8 + 16);
    // Offsets count from the end of the 8-character prefix. Byte 6 of the first record is its
    // drive, byte 7 its temperature, and byte 15 the second record's temperature.
    EXPECT_EQ(reply.at(8 + 6).unicode() - 33, 94);
    EXPECT_EQ(reply.at(8 + 7).unicode() - 33, 100);
    EXPECT_EQ(reply.at(8 + 15).unicode() - 33, 222);
}

TEST_F(TemperatureLog, BlockwiseScanMatchesTheRecordRule)
{
    // Clean stretches of several read blocks around a stretch with clock jumps back and damaged records.
    QRandomGenerator random(20240501);
    // The fixed seed makes the generated log the same on every run.
    QDateTime time = at(2022, 2, 27, 22, 0, 0);
    QByteArray log;
    const auto addChecks = [&](int bytes, bool messy) {
        const int until = log.size() + bytes;
        while (log.size() < until) {
            // Each step moves 180 seconds forward. In the messy stretch, about one step in 2000
            // jumps back by up to 30 days instead.
            time = time.addSecs(messy && random.bounded(2000u) == 0 ? -qint64(random.bounded(30u * 86400u)) : 180);
            for (int drive = 0; drive < 8; ++drive) {
                QByteArray r = record(time, drive, 30 + int(random.bounded(70u)));
                // About one record in 4000 of the messy stretch gets a random byte at a position
                // from 1 to 5. The result may or may not still be a valid record.
                if (messy && random.bounded(4000u) == 0)
                    r[int(random.bounded(1u, 6u))] = char(random.bounded(256u));
                log += r;
            }
        }
    };
    // Each stretch is built in 64-byte groups of eight records until it reaches its byte count.
    // The log ends with a 4-byte fragment.
    addChecks(2500000, false);
    const QDateTime messyFrom = time;
    addChecks(300000, true);
    const QDateTime messyTo = time;
    addChecks(1200000, false);
    log += QByteArray("9$\"@", 4);
    plant(log);

    // The ranges cover the whole log, a single day, about six weeks, the messy stretch with a day
    // on either side, and the last 30 days up to the final time.
    const QVector<QPair<QDateTime, QDateTime>> ranges = {
        { at(2000, 1, 1, 0, 0, 0), at(2099, 12, 31, 23, 59, 59) },
        { at(2022, 3, 10, 0, 0, 0), at(2022, 3, 10, 23, 59, 59) },
        { at(2022, 3, 1, 0, 0, 0), at(2022, 4, 15, 0, 0, 0) },
        { at(2022, 3, 1, 0, 0, 0), at(2099, 12, 31, 23, 59, 59) }, // starts inside the first block
        { messyFrom.addDays(-1), messyTo.addDays(1) },
        { time.addDays(-30), time },
    };
    for (const auto &[start, end] : ranges) {
        SCOPED_TRACE(start.toString(Qt::ISODate).toStdString());
        const QByteArray expected = selectOneByOne(log, start, end);
        // The block-wise reader must return exactly the bytes the record rule selects, and the
        // request line must return the same bytes as Latin-1 text.
        EXPECT_EQ(readTemperatureHistory(logPath, start, end), expected);
        EXPECT_EQ(history({ QStringLiteral("GSTATR"), formatDateTime12(start), formatDateTime12(end) }),
            QString::fromLatin1(expected));
    }
}
