// The health check: every monitored drive's verdict and health percentage, the overall status, the temperature
// records and the alerts.
#pragma once

#include "service/alerts/alert_notifier.h"
#include "service/disk/drive_record.h"
#include "service/settings/service_settings.h"

#include <QString>
#include <QVector>

struct DriveVerdict {
    qint32 status = HealthOk;
    qint32 healthPercent = 100;
    // One line per finding, each ending with a line feed; empty for an OK drive.
    QString findings;
};

// Judges one drive from its temperature and its pre-failure attributes. With sectorHealth, a raw count above 0 in
// attribute 5, 197 or 198 makes the drive at least WARNING and the drive's own failure prediction makes it ALARM.
DriveVerdict evaluateDrive(
    const DriveRecord &drive, qint32 warningTemperature, qint32 criticalTemperature, bool sectorHealth = false);

// Judges every drive with S.M.A.R.T. data that is monitored, sets healthStatus, healthPercent and
// settings.overallStatus, appends one temperature record per judged drive with a temperature to
// settings.serviceDirectory (none for a drive left asleep by the refresh), and hands the collected findings to the
// event log (logSysEvLog) and the alert mail (emailNotify) when the worst drive is in WARNING or ALARM. sectorHealth as
// in evaluateDrive.
void checkHealth(
    QVector<DriveRecord> &drives, ServiceSettings &settings, AlertNotifier &alerts, bool sectorHealth = false);
