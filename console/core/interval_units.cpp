// Interval presentation of the connection dialog.
#include "console/core/interval_units.h"

namespace {

const qint64 MsPerSecond = 1000;
const qint64 MsPerMinute = 60000;
const qint64 MsPerHour = 3600000;

} // namespace

// Truncating: 90000 ms shows as 1 minute, and 999 ms as 0 seconds.
IntervalPresentation presentInterval(qint64 ms)
{
    if (ms >= MsPerHour)
        return { ms / MsPerHour, UnitHours };
    if (ms >= MsPerMinute)
        return { ms / MsPerMinute, UnitMinutes };
    return { ms / MsPerSecond, UnitSeconds };
}

// Any unit other than minutes or hours is read as seconds.
qint64 intervalFromPresentation(qint64 value, int unit)
{
    switch (unit) {
    case UnitHours:
        return value * MsPerHour;
    case UnitMinutes:
        return value * MsPerMinute;
    default:
        return value * MsPerSecond;
    }
}

QStringList intervalUnitNames()
{
    // The order matches the enum values 0, 1 and 2, so a list position is the unit.
    return { QStringLiteral("Second(s)"), QStringLiteral("Minute(s)"), QStringLiteral("Hour(s)") };
}
