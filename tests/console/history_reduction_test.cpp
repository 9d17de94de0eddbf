// The graph's data: one disk's samples, cut to the period and reduced per pixel column.
#include "console/core/history_reduction.h"

#include <gtest/gtest.h>

namespace {

const QDateTime base(QDate(2026, 3, 1), QTime(0, 0));

QVector<TempSample> interleaved(int minutes, int drives)
{
    QVector<TempSample> samples;
    for (int m = 0; m < minutes; ++m) {
        for (int d = 0; d < drives; ++d)
            samples.append({ base.addSecs(60 * m), d, 30 + d + (m % 7) });
    }
    return samples;
}

} // namespace

TEST(HistoryReduction, OneDiskInTimeOrder)
{
    QVector<TempSample> samples = interleaved(10, 3);
    samples.append({ base.addSecs(-60), 1, 99 }); // a late arrival, older than the rest
    const QVector<HistoryPoint> disk1 = diskHistory(samples, 1);
    ASSERT_EQ(disk1.size(), 11);
    EXPECT_EQ(disk1.first().temperature, 99);
    for (int i = 1; i < disk1.size(); ++i)
        EXPECT_LT(disk1[i - 1].time, disk1[i].time);
}

TEST(HistoryReduction, ColumnsKeepTheirPeaksAndLinesJoinAcrossOtherDrives)
{
    // A day of one-minute samples over 100 columns: about 14 samples a column.
    QVector<TempSample> samples = interleaved(1440, 8);
    samples[8 * 700 + 2].temperature = 95; // a spike on drive 2
    samples[8 * 900 + 2].temperature = 5; // and a dip
    const QVector<HistoryPoint> disk = diskHistory(samples, 2);
    const qint64 start = base.toSecsSinceEpoch();
    const auto lines = reduceHistory(disk, start, start + 86400, 100, 600);
    ASSERT_EQ(lines.size(), 1); // samples of the other drives in between do not break it
    EXPECT_LE(lines[0].size(), 2 * 101);
    double highest = 0, lowest = 1000;
    for (const QPointF &p : lines[0]) {
        highest = std::max(highest, p.y());
        lowest = std::min(lowest, p.y());
    }
    EXPECT_EQ(highest, 95);
    EXPECT_EQ(lowest, 5);
    for (int i = 1; i < lines[0].size(); ++i)
        EXPECT_LE(lines[0][i - 1].x(), lines[0][i].x());
}

TEST(HistoryReduction, PeriodFoundBySearchAndGapsBreakTheLine)
{
    QVector<TempSample> samples;
    for (int m = 0; m < 60; ++m)
        samples.append({ base.addSecs(60 * m), 0, 40 });
    for (int m = 120; m < 180; ++m) // an hour without samples
        samples.append({ base.addSecs(60 * m), 0, 41 });
    const QVector<HistoryPoint> disk = diskHistory(samples, 0);
    const qint64 start = base.toSecsSinceEpoch();
    const auto lines = reduceHistory(disk, start, start + 3 * 3600, 10800, 600);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 60);
    EXPECT_EQ(lines[1].first().x(), 7200);
    // Only the period is read: the second half-hour of the first hour.
    const auto part = reduceHistory(disk, start + 1800, start + 3599, 1799, 600);
    ASSERT_EQ(part.size(), 1);
    EXPECT_EQ(part[0].size(), 30);
    EXPECT_EQ(part[0].first().x(), 0);
    EXPECT_FALSE(hasSamplesIn(disk, start + 3600, start + 7199));
    EXPECT_TRUE(hasSamplesIn(disk, start + 3600, start + 7200));
    EXPECT_EQ(temperatureAt(disk, start + 7190, 600), 41);
    EXPECT_EQ(temperatureAt(disk, start + 5400, 600), -1);
    EXPECT_TRUE(reduceHistory(disk, start, start, 100, 600).isEmpty());
}
