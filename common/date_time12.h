// The twelve-digit "yyMMddhhmmss" local date-time texts of the protocol and the ini file.
#pragma once

#include <QDateTime>
#include <QString>

// Reads each pair as a decimal number, year 2000 plus yy; does not validate.
QDateTime parseDateTime12(const QString &text);
// The inverse of parseDateTime12 for years 2000 to 2099.
QString formatDateTime12(const QDateTime &dateTime);
