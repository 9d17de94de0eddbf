// How the connection dialog shows a millisecond interval: a whole number of seconds, minutes or hours.
#pragma once

#include <QStringList>
#include <QtGlobal>

enum IntervalUnit { UnitSeconds = 0, UnitMinutes = 1, UnitHours = 2 };

struct IntervalPresentation {
    qint64 value = 0;
    int unit = UnitSeconds;
};

// Hours from 3600000 ms, minutes from 60000 ms, otherwise seconds; the value is truncated, so
// 5400000 ms shows as 1 hour.
IntervalPresentation presentInterval(qint64 ms);
// The number times 1000, 60000 or 3600000 by unit.
qint64 intervalFromPresentation(qint64 value, int unit);
// "Second(s)", "Minute(s)", "Hour(s)", in unit order.
QStringList intervalUnitNames();
