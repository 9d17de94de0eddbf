// The temperature graph's period for each view mode and its scale labels.
#pragma once

#include <QDateTime>
#include <QString>

// View modes of the graph: list entries 0 to 4 and the explicit range.
enum GraphViewMode {
    ViewCurrentHour = 0,
    ViewToday = 1,
    ViewYesterday = 2,
    ViewLast7Days = 3,
    ViewLast30Days = 4,
    ViewRange = 10,
};

struct GraphPeriod {
    QDateTime start;
    QDateTime end;
};

// The period drawn for `viewMode` at local time `now`; the range mode uses `from` and `to`.
GraphPeriod graphPeriod(
    int viewMode, const QDateTime &now, const QDateTime &from = QDateTime(), const QDateTime &to = QDateTime());

// The label of temperature step i (1 to 10): 10·i in Celsius, 50 + 18·(i − 1) in Fahrenheit.
int temperatureStepLabel(int step, bool fahrenheit);

// Whether the graph draws the current-time line in this mode (every list mode but yesterday).
bool showsCurrentTimeLine(int viewMode);

// Whether "Update" may fetch a range: From strictly before To in whole seconds.
bool rangeUpdateAllowed(const QDateTime &from, const QDateTime &to);
