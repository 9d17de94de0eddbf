/*
 * Converts between QDateTime and twelve-digit yyMMddhhmmss local-time text, reading fixed
 * two-character fields.
 */
#include "common/date_time12.h"

namespace {
int pairAt(const QString &text, int position)
{
    return text.midRef(position, 2).toInt();
}
} // namespace

QDateTime parseDateTime12(const QString &text)
{
    // For "240315093000" this yields 2024-03-15 09:30:00, and a non-numeric pair reads as 0.
    const QDate date(2000 + pairAt(text, 0), pairAt(text, 2), pairAt(text, 4));
    const QTime time(pairAt(text, 6), pairAt(text, 8), pairAt(text, 10));
    return QDateTime(date, time, Qt::LocalTime);
}

QString formatDateTime12(const QDateTime &dateTime)
{
    return dateTime.toLocalTime().toString(QStringLiteral("yyMMddhhmmss"));
}
