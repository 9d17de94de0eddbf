/*
 * Tests the text scrambler and the twelve-digit date-time codec. Scrambling with any start step
 * must decode back to the input and give lower-case output whose first eight characters are its
 * own length in hex. Random steps must give differing forms. Decoding must answer "~ERR" to
 * malformed input, accept upper case, and stay inside its key when the two-character step field is
 * damaged.
 */
#include "common/date_time12.h"
#include "common/scramble.h"

#include <QSet>
#include <gtest/gtest.h>

TEST(Scramble, RoundTripsEveryStartStep)
{
    const QStringList texts = { QString(), QStringLiteral("VER"), QStringLiteral("Grüße, Ωmega — 日本語 ~;]![") };
    for (const QString &text : texts) {
        for (int step = 0; step < 100; ++step) {
            const QString scrambled = scrambleTextWithStep(text, step);
            EXPECT_EQ(unscrambleText(scrambled), text) << "step " << step;
            EXPECT_EQ(scrambled, scrambled.toLower());
            EXPECT_EQ(scrambled.leftRef(8).toInt(nullptr, 16), scrambled.size());
        }
    }
}

TEST(Scramble, EmptyTextIsTenCharacters)
{
    const QString scrambled = scrambleTextWithStep(QString(), 42);
    // Empty text scrambles to its eight-digit length, 0xa = 10, followed by the step field at
    // positions 8 and 9, here 42 = 0x2a.
    EXPECT_EQ(scrambled, QStringLiteral("0000000a2a"));
    EXPECT_EQ(scrambleText(QString()).size(), 10);
}

TEST(Scramble, RandomStepsDecodeToTheSameText)
{
    // A fixed seed makes the random steps repeatable; twenty scrambles must still give more than
    // one form.
    seedScrambler(7);
    QSet<QString> forms;
    for (int i = 0; i < 20; ++i) {
        const QString scrambled = scrambleText(QStringLiteral("ALLDEVINFO"));
        forms.insert(scrambled);
        EXPECT_EQ(unscrambleText(scrambled), QStringLiteral("ALLDEVINFO"));
    }
    EXPECT_GT(forms.size(), 1);
}

TEST(Scramble, MalformedInputGivesErr)
{
    const QString good = scrambleTextWithStep(QStringLiteral("DEVCOUNT"), 13);
    // Keeps the body but writes a length one too large into the prefix, so only the length check
    // can reject it.
    const QString offByOne = QStringLiteral("%1").arg(good.size() + 1, 8, 16, QLatin1Char('0')) + good.mid(8);
    const QStringList bad = { QString(), QStringLiteral("VER"), QStringLiteral("0000000"), offByOne,
        good.left(good.size() - 1), QStringLiteral("zzzzzzzz12"), good + QStringLiteral("00") };
    for (const QString &input : bad)
        EXPECT_EQ(unscrambleText(input), QStringLiteral("~ERR")) << input.toStdString();
}

TEST(Scramble, AcceptsUpperCaseHex)
{
    const QString scrambled = scrambleTextWithStep(QStringLiteral("GSTATSCAN"), 77);
    EXPECT_EQ(unscrambleText(scrambled.toUpper()), QStringLiteral("GSTATSCAN"));
}

TEST(Scramble, DamagedStepFieldStaysInsideTheKey)
{
    // Steps the generator never writes must not move the key index outside the key
    // (the sanitizer build reports any stray read).
    for (const QString &step : {QStringLiteral("ff"), QStringLiteral("-f"), QStringLiteral("+f")}) {
        QString scrambled = scrambleTextWithStep(QStringLiteral("STEP"), 10);
        scrambled.replace(8, 2, step);
        unscrambleText(scrambled);
    }
}

TEST(DateTime12, ReadsEachPair)
{
    // Two digits each for year, month, day, hour, minute and second: 24 is read as 2024, and
    // formatting gives the same twelve digits back.
    const QDateTime parsed = parseDateTime12(QStringLiteral("240501133005"));
    EXPECT_EQ(parsed.date(), QDate(2024, 5, 1));
    EXPECT_EQ(parsed.time(), QTime(13, 30, 5));
    EXPECT_EQ(formatDateTime12(parsed), QStringLiteral("240501133005"));
    EXPECT_FALSE(parseDateTime12(QStringLiteral("xx")).isValid());
}
