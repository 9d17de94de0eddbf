// One disk's temperature samples cut to the period and reduced per pixel column.
#include "console/core/history_reduction.h"

#include <algorithm>
#include <cmath>

namespace {

// Compares time only. Equal times are equivalent, so stable_sort keeps their input order.
bool earlier(const HistoryPoint &a, const HistoryPoint &b)
{
    return a.time < b.time;
}

const HistoryPoint *firstAtOrAfter(const QVector<HistoryPoint> &history, qint64 time)
{
    // The key's temperature is ignored by the comparison. The binary search requires the history
    // to be time-sorted, as diskHistory returns it.
    return std::lower_bound(history.cbegin(), history.cend(), HistoryPoint { time, 0 }, earlier);
}

const HistoryPoint *firstAfter(const QVector<HistoryPoint> &history, qint64 time)
{
    // Returns the first sample strictly after time, so a sample exactly at end still counts as
    // inside the range.
    return std::upper_bound(history.cbegin(), history.cend(), HistoryPoint { time, 0 }, earlier);
}

// Collects one pixel column's samples and hands its chosen ones to the current line.
class ColumnReducer {
public:
    // Points go to the last vector in lines, so the caller must append a line before the first
    // add.
    ColumnReducer(QVector<QVector<QPointF>> &lines, qint64 start, double scale)
        : m_lines(lines)
        , m_start(start)
        , m_scale(scale)
    {
    }

    // Samples must come in time order, so each column is visited once. A new column flushes the
    // previous one first.
    void add(const HistoryPoint &p, long column)
    {
        if (m_count > 0 && column != m_column)
            flush();
        if (m_count == 0) {
            m_column = column;
            m_low = m_high = p;
            m_lowIndex = m_highIndex = 0;
        }
        // Strict comparisons keep the earliest of equal lows or equal highs.
        if (p.temperature < m_low.temperature) {
            m_low = p;
            m_lowIndex = m_count;
        }
        if (p.temperature > m_high.temperature) {
            m_high = p;
            m_highIndex = m_count;
        }
        ++m_count;
    }

    void flush()
    {
        if (m_count == 0)
            return;
        // The column's lowest and highest sample, in the order they were taken (one when equal).
        QVector<QPointF> &line = m_lines.last();
        // Orders the pair by arrival index, so the polyline moves forward in time. For example,
        // with samples 40, 45, 38 in one column, the high is at index 1 and the low at index 2, so
        // 45 is drawn before 38.
        const bool lowFirst = m_lowIndex <= m_highIndex;
        const HistoryPoint &a = lowFirst ? m_low : m_high;
        const HistoryPoint &b = lowFirst ? m_high : m_low;
        line.append(QPointF((a.time - m_start) * m_scale, a.temperature));
        if (m_lowIndex != m_highIndex)
            line.append(QPointF((b.time - m_start) * m_scale, b.temperature));
        // Resetting the count makes a second flush do nothing.
        m_count = 0;
    }

private:
    QVector<QVector<QPointF>> &m_lines;
    qint64 m_start;
    double m_scale;
    long m_column = 0;
    int m_count = 0;
    HistoryPoint m_low, m_high;
    int m_lowIndex = 0, m_highIndex = 0;
};

} // namespace

QVector<HistoryPoint> diskHistory(const QVector<TempSample> &samples, int drive)
{
    QVector<HistoryPoint> points;
    for (const TempSample &sample : samples) {
        // Samples with an invalid time are dropped. The rest for the drive keep their input order.
        if (sample.drive == drive && sample.time.isValid())
            points.append({ sample.time.toSecsSinceEpoch(), sample.temperature });
    }
    // Sorts only when the samples are out of order. The sort is stable, so samples from the same
    // second keep their order.
    if (!std::is_sorted(points.cbegin(), points.cend(), earlier))
        std::stable_sort(points.begin(), points.end(), earlier);
    return points;
}

QVector<QVector<QPointF>> reduceHistory(
    const QVector<HistoryPoint> &history, qint64 start, qint64 end, double plotWidth, qint64 gapSeconds)
{
    QVector<QVector<QPointF>> lines;
    // A reversed or empty period, or a zero width, yields no lines.
    if (end <= start || plotWidth <= 0)
        return lines;
    // Pixels per second. For example, a 3600-second hour over 720 pixels gives 0.2, so a sample 90
    // s after start falls in column 18.
    const double scale = plotWidth / static_cast<double>(end - start);
    ColumnReducer reducer(lines, start, scale);
    qint64 previousTime = 0;
    for (const HistoryPoint *p = firstAtOrAfter(history, start), *stop = firstAfter(history, end); p != stop; ++p) {
        // A new line starts with the first sample and after any gap longer than gapSeconds. The
        // pending column is flushed into the old line first.
        if (lines.isEmpty() || p->time - previousTime > gapSeconds) {
            reducer.flush();
            lines.append(QVector<QPointF>());
        }
        // floor turns x into integer columns. All samples in one column collapse to at most two
        // points.
        reducer.add(*p, static_cast<long>(std::floor((p->time - start) * scale)));
        previousTime = p->time;
    }
    reducer.flush();
    return lines;
}

int temperatureAt(const QVector<HistoryPoint> &history, qint64 time, qint64 gapSeconds)
{
    const HistoryPoint *after = firstAtOrAfter(history, time);
    const HistoryPoint *best = nullptr;
    if (after != history.cend())
        best = after;
    if (after != history.cbegin()) {
        const HistoryPoint *before = after - 1;
        // On an equal distance, the sample before time wins because of the <=.
        if (!best || time - before->time <= best->time - time)
            best = before;
    }
    // An empty history, or a nearest sample farther than gapSeconds, gives -1.
    if (!best || std::llabs(best->time - time) > gapSeconds)
        return -1;
    return best->temperature;
}

bool hasSamplesIn(const QVector<HistoryPoint> &history, qint64 start, qint64 end)
{
    // Both bounds are inclusive.
    return firstAtOrAfter(history, start) != firstAfter(history, end);
}
