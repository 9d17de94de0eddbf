// Texts of the disk and S.M.A.R.T. pages: sizes, identity rows, capability lines, work time,
// the percentage column, the status panels and the saved S.M.A.R.T. report.
#pragma once

#include "console/core/host_record.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVector>

// One row of the Disk Info tree: a name, a value and indented child lines.
struct InfoRow {
    QString name;
    QString value;
    QStringList children;
};

// A status line of a panel: its large picture and its text.
struct StatusLineText {
    QString iconPath;
    QString text;
};

// Size in 1024-based units: "%1 B" below 1024, else up to three decimals with the locale's
// separator and "KB", "MB", "GB" or "TB".
QString sizeText(quint64 bytes, const QLocale &locale = QLocale());
// The byte count with digits grouped by threes and " bytes" (" byte" for 1).
QString byteCountText(quint64 bytes, const QLocale &locale = QLocale());
// "User Capacity": "%1 (%2)", the byte count and the size.
QString userCapacityText(quint64 bytes, const QLocale &locale = QLocale());

// "0x" followed by four hexadecimal digits.
QString hexWord(int value);
// The child lines of the offline data collection status byte.
QStringList offlineStatusLines(int status);
// The child lines of the offline data collection capability byte.
QStringList offlineCapabilityLines(int capability);
// The child lines of the S.M.A.R.T. capability word.
QStringList smartCapabilityLines(int capability);

// The work time after "<B>Work Time:</B> ": from the power-on value and its unit kind (1 hours,
// 2 minutes, 3 half minutes, 4 seconds); "Unknown" for any other kind.
QString workTimeText(int unitKind, qint64 value);
// The whole work-time line; "Not supported" when the disk reports no power-on attribute.
QString workTimeLine(const DiskInfo &disk);

// The Disk Info rows, the advanced rows and the volume rows of a disk.
QVector<InfoRow> diskInfoRows(const DiskInfo &disk, const QLocale &locale = QLocale());
QVector<InfoRow> advancedRows(const DiskInfo &disk);
QVector<InfoRow> volumeRows(const DiskInfo &disk, const QLocale &locale = QLocale());

// The value scaled to a percent for column 6: itself up to 100, / 200 × 100 up to 200,
// / 253 × 100 above.
int attributePercent(int value);
// Column 6's text: "%1%", or empty for an information attribute (advisory 1, performance 0).
QString percentColumnText(const SmartAttribute &attribute);
bool isInformationAttribute(const SmartAttribute &attribute);
// The type picture of an attribute by its advisory and performance flags.
QString attributeTypeIcon(int advisory, int performance);
// The raw value in upper-case hexadecimal.
QString rawValueText(qint64 raw);

// The saved S.M.A.R.T. report of a computer, lines ending in CR LF.
QString smartReportText(const HostRecord &host);

// The computer status line of the host panel (monitoring off, last exchange failed, status).
StatusLineText computerStatusLine(const HostRecord &host);
// The health line of the disk panel.
StatusLineText diskHealthLine(const DiskInfo &disk, bool monitoring);
// The thermometer picture of the disk panel and the text written on it (empty for none).
StatusLineText thermometer(const DiskInfo &disk, bool monitoring, bool fahrenheit);
// Degrees in the unit shown.
int temperatureInDisplayUnit(int celsius, bool fahrenheit);
