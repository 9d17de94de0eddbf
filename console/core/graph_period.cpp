// The temperature graph's period for each view mode and its scale labels.
#include "console/core/graph_period.h"

GraphPeriod graphPeriod(int viewMode, const QDateTime &now, const QDateTime &from, const QDateTime &to)
{
    // Midnight of now's date, keeping now's time spec so that every period shares it.
    const QDateTime midnight(now.date(), QTime(0, 0), now.timeSpec());
    GraphPeriod p;
    switch (viewMode) {
    case ViewCurrentHour:
        // For example, at 14:37 the period runs from 14:00 to 15:00.
        p.start = QDateTime(now.date(), QTime(now.time().hour(), 0), now.timeSpec());
        p.end = p.start.addSecs(3600);
        break;
    case ViewToday:
        p.start = midnight;
        p.end = p.start.addSecs(86400);
        break;
    case ViewYesterday:
        p.end = midnight;
        p.start = midnight.addDays(-1);
        break;
    case ViewLast7Days:
        // Seven days ending at tomorrow's midnight, today included. The 30-day mode below goes
        // back 29 days in the same way.
        p.start = midnight.addDays(-6);
        p.end = p.start.addDays(7);
        break;
    case ViewLast30Days:
        p.start = midnight.addDays(-29);
        p.end = p.start.addDays(30);
        break;
    default:
        // Any other mode, ViewRange included, takes from and to without checking them.
        p.start = from;
        p.end = to;
    }
    return p;
}

int temperatureStepLabel(int step, bool fahrenheit)
{
    // In Fahrenheit, step 1 gives 50 and step 10 gives 212. In Celsius, the steps run from 10 to
    // 100.
    return fahrenheit ? 50 + 18 * (step - 1) : 10 * step;
}

bool showsCurrentTimeLine(int viewMode)
{
    // False for yesterday and for every mode from 10 up, the range included.
    return viewMode < ViewRange && viewMode != ViewYesterday;
}

bool rangeUpdateAllowed(const QDateTime &from, const QDateTime &to)
{
    // The comparison is in whole seconds, so a From and To within the same second are refused.
    return from.isValid() && to.isValid() && from.toSecsSinceEpoch() < to.toSecsSinceEpoch();
}
