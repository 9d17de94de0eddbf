// The metrics page: the drive list as it stands, in the Prometheus text exposition format 0.0.4.
#pragma once

#include "service/disk/drive_record.h"

#include <QByteArray>
#include <QVector>

// The content type of the page.
inline constexpr char MetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

// One scan's state as the page shows it; the scan worker's running flag is not in the drive record.
struct ScanState {
    bool running = false;
};

// Builds the whole page from the drives (scans by drive index; a missing entry counts as not running) and the
// overall status. Reads nothing but its arguments: a scrape never touches a drive.
QByteArray metricsPage(const QVector<DriveRecord> &drives, const QVector<ScanState> &scans, qint32 overallStatus);

// A label value with backslash, double quote and line feed escaped as the format asks.
QByteArray escapeLabelValue(const QString &value);
