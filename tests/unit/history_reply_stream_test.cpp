// Streamed history replies carry exactly the bytes of the reply built whole.
#include "common/date_time12.h"
#include "common/scramble.h"
#include "service/alerts/temperature_log.h"
#include "service/protocol/history_reply_stream.h"
#include "service/protocol/scrambled_line_writer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The reference encoding: the whole text is scrambled at once, taken as Latin-1 bytes and ended
// with CRLF.
QByteArray wholeLine(const QString &text, int step)
{
    return scrambleTextWithStep(text, step).toLatin1() + "\r\n";
}

// Feeds utf8 in consecutive pieces of pieceSize bytes, the last one shorter. For 10 bytes and
// pieceSize 4, the pieces are 4, 4 and 2. The writer learns the total byte count before any piece
// arrives.
QByteArray piecewiseLine(const QByteArray &utf8, int step, int pieceSize)
{
    ScrambledLineWriter writer(utf8.size(), step);
    QByteArray out;
    writer.begin(out);
    for (int offset = 0; offset < utf8.size(); offset += pieceSize)
        writer.appendUtf8(utf8.constData() + offset, qMin(pieceSize, utf8.size() - offset), out);
    // Finish is expected to succeed because exactly the announced number of bytes was appended.
    EXPECT_TRUE(writer.finish(out));
    return out;
}

QByteArray logRecord(int index, int temperature)
{
    char bytes[TemperatureRecordSize];
    // Record i falls i seconds after midnight of a fixed day, so consecutive records are one
    // second apart. Index 86401 gives the next day at 00:00:01 through the addDays call below.
    const QDateTime time(QDate(2024, 1, 1), QTime(0, 0).addSecs(index % 86400), Qt::LocalTime);
    encodeTemperatureRecord(time.addDays(index / 86400), index % 7, temperature, bytes);
    return QByteArray(bytes, TemperatureRecordSize);
}

} // namespace

TEST(ScrambledLineWriter, PiecesGiveTheWholeLineForEveryStep)
{
    // Lengths around the Base64 groups and past one key period; pieces that split groups and characters.
    QString longText;
    // Code points 0 to 299 repeat, so the text mixes one-byte and two-byte UTF-8 characters and
    // includes U+0000.
    for (int i = 0; i < 1500; ++i)
        longText += QChar(ushort(i % 300));
    const QStringList texts = { QString(), QStringLiteral("S"), QStringLiteral("ST"), QStringLiteral("STA"),
        QStringLiteral("STATD]![ü"), longText };
    for (const QString &text : texts) {
        const QByteArray utf8 = text.toUtf8();
        for (int step = 0; step < 100; ++step) {
            // Pieces of 1 and 7 bytes cut through two-byte characters. 100000 exceeds every length
            // here, so the whole text arrives in one append.
            for (const int piece : { 1, 2, 7, 4096, 100000 })
                ASSERT_EQ(piecewiseLine(utf8, step, piece), wholeLine(text, step))
                    << "length " << utf8.size() << " step " << step << " piece " << piece;
        }
    }
}

TEST(ScrambledLineWriter, LatinTextIsEncodedOnTheWay)
{
    QByteArray codes;
    // Because 37 is odd, i * 37 % 256 runs through all 256 byte values. Half of them are above
    // 0x7F and take two bytes in UTF-8.
    for (int i = 0; i < 700; ++i)
        codes += char(i * 37 % 256);
    // The announced length is the UTF-8 size, not the 700 Latin-1 bytes, since appendLatin1
    // converts while writing.
    ScrambledLineWriter writer(QString::fromLatin1(codes.constData(), codes.size()).toUtf8().size(), 42);
    QByteArray out;
    writer.begin(out);
    writer.appendLatin1(codes.constData(), 33, out);
    writer.appendLatin1(codes.constData() + 33, codes.size() - 33, out);
    EXPECT_TRUE(writer.finish(out));
    EXPECT_EQ(out, wholeLine(QString::fromLatin1(codes.constData(), codes.size()), 42));
}

class HistoryReplyStreamTest : public ::testing::Test {
protected:
    QTemporaryDir directory;
    QString logPath;

    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        // writeLog creates the log at this path. Both the stream and temperatureHistory read the
        // file named TemperatureLogName from this directory.
        logPath = directory.path() + QStringLiteral("/") + TemperatureLogName;
    }

    void writeLog(const QByteArray &bytes)
    {
        QFile file(logPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The streamed reply as a client would receive it; `afterCount` runs between the counting pass and the
    // first block.
    QByteArray streamed(
        const QString &prefix, const QStringList &bounds, int step, const std::function<void()> &afterCount = [] {})
    {
        QBuffer device;
        device.open(QIODevice::WriteOnly);
        // The stream is constructed before afterCount runs, so any change afterCount makes to the
        // log comes after the records were counted.
        auto *stream = new HistoryReplyStream(
            &device, prefix, logPath, parseDateTime12(bounds.at(0)), parseDateTime12(bounds.at(1)), step);
        bool finished = false;
        QObject::connect(stream, &HistoryReplyStream::finished, [&finished] { finished = true; });
        afterCount();
        stream->start();
        // Pumps the event loop until finished fires. The round limit makes a stalled stream fail
        // the test instead of hanging it.
        for (int round = 0; !finished && round < 100000; ++round)
            QCoreApplication::processEvents();
        EXPECT_TRUE(finished);
        return device.data();
    }

    // The reply as the dispatcher builds it whole.
    QByteArray whole(const QString &prefix, const QStringList &bounds, int step)
    {
        QString history;
        // The directory is passed with its trailing slash. The two bounds go in as the second and
        // third request fields, after GSTATD.
        EXPECT_TRUE(temperatureHistory(
            directory.path() + QStringLiteral("/"), { QStringLiteral("GSTATD"), bounds.at(0), bounds.at(1) }, history));
        // Prefix and history are scrambled together as one line, which is what the stream must
        // emit.
        return wholeLine(prefix + history, step);
    }
};

TEST_F(HistoryReplyStreamTest, MatchesTheWholeReply)
{
    const QStringList everything = { QStringLiteral("000101000000"), QStringLiteral("991231235959") };
    const QStringList firstDay = { QStringLiteral("240101000000"), QStringLiteral("240101235959") };
    // One block is 32768 records; temperatures above 94 °C take two bytes each in UTF-8.
    struct LogCase {
        const char *what;
        int records;
        int highEvery; // every n-th record has a high temperature; 0 for none
    };
    const LogCase cases[] = {
        { "missing log", -1, 0 },
        { "empty log", 0, 0 },
        { "one record", 1, 0 },
        { "one high record", 1, 1 },
        { "one block less one", 32767, 0 },
        { "one block", 32768, 5 },
        { "one block and one", 32769, 3 },
        { "three blocks and a bit, all high", 3 * 32768 + 17, 1 },
        { "two days", 2 * 86400 + 5, 11 },
    };
    for (const LogCase &c : cases) {
        QFile::remove(logPath);
        if (c.records >= 0) {
            QByteArray log;
            for (int i = 0; i < c.records; ++i)
                log += logRecord(i, c.highEvery && i % c.highEvery == 0 ? 95 + i % 128 : 20 + i % 70);
            log += "xyz"; // a trailing fragment is ignored
            writeLog(log);
        }
        // firstDay removes records only in the two-days case, where records from index 86400 on
        // fall on later days.
        for (const QStringList &bounds : { everything, firstDay }) {
            for (const int step : { 0, 1, 57, 99 }) {
                EXPECT_EQ(
                    streamed(QStringLiteral("STATD]!["), bounds, step), whole(QStringLiteral("STATD]!["), bounds, step))
                    << c.what << " step " << step << " to " << bounds.at(1).toStdString();
            }
        }
    }
}

TEST_F(HistoryReplyStreamTest, RecordsAppendedDuringTheReplyAreNotSent)
{
    QByteArray log;
    for (int i = 0; i < 40000; ++i)
        log += logRecord(i, 30);
    writeLog(log);
    const QStringList bounds = { QStringLiteral("000101000000"), QStringLiteral("991231235959") };
    // The expected reply is built before the append, from the 40000 records on disk at that point,
    // which span more than one block.
    const QByteArray expected = whole(QStringLiteral("STATR]!["), bounds, 33);
    const QByteArray reply = streamed(QStringLiteral("STATR]!["), bounds, 33, [this] {
        QFile file(logPath);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Index 50000 lies within the first day and both bounds, so this record would appear in
        // the reply if the stream read past its counted length.
        file.write(logRecord(50000, 40));
    });
    EXPECT_EQ(reply, expected);
}

TEST_F(HistoryReplyStreamTest, LogCutShortUnderTheReplyEndsTheConnection)
{
    QByteArray log;
    for (int i = 0; i < 40000; ++i)
        log += logRecord(i, 30);
    writeLog(log);
    const QStringList bounds = { QStringLiteral("000101000000"), QStringLiteral("991231235959") };
    const QByteArray reply
        = streamed(QStringLiteral("STATD]!["), bounds, 5, [this] { ASSERT_TRUE(QFile::resize(logPath, 8 * 1000)); });
    // The announced length is never reached and the line never ends.
    EXPECT_LT(reply.size(), whole(QStringLiteral("STATD]!["), bounds, 5).size());
    // The stream still emits finished, since streamed expects it, but it never writes the closing
    // CRLF.
    EXPECT_FALSE(reply.endsWith("\r\n"));
}
