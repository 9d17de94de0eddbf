// The temperature graph's data: one disk's samples in time order, cut to the period by search
// and reduced to a few points per pixel column that keep each column's minimum and maximum.
#pragma once

#include "console/core/host_record.h"

#include <QPointF>
#include <QVector>

struct HistoryPoint {
    qint64 time = 0; // seconds since the epoch
    int temperature = 0;
};

// The samples of `drive`, sorted by time (built once when the history changes, not per frame).
QVector<HistoryPoint> diskHistory(const QVector<TempSample> &samples, int drive);

// The polylines to draw between `start` and `end` (seconds since the epoch) over `plotWidth`
// pixels: x is the pixel offset from the plot's left edge, y the temperature. A line breaks
// where two samples lie more than `gapSeconds` apart. Each pixel column keeps its lowest and
// highest sample, in time order, so no peak is lost.
QVector<QVector<QPointF>> reduceHistory(
    const QVector<HistoryPoint> &history, qint64 start, qint64 end, double plotWidth, qint64 gapSeconds);

// The temperature of the curve at `time`: the nearest sample no more than `gapSeconds` away,
// or -1 when there is none.
int temperatureAt(const QVector<HistoryPoint> &history, qint64 time, qint64 gapSeconds);

// Whether any sample lies in [start, end].
bool hasSamplesIn(const QVector<HistoryPoint> &history, qint64 start, qint64 end);
