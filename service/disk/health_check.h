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

// Judges one drive from its temperature and its pre-failure attributes.
DriveVerdict evaluateDrive(const DriveRecord &drive, qint32 warningTemperature, qint32 criticalTemperature);

// Judges every drive with S.M.A.R.T. data that is monitored, sets healthStatus, healthPercent and
// settings.overallStatus, appends one temperature record per judged drive with a temperature to
// settings.serviceDirectory, and hands the collected findings to the event log (logSysEvLog) and the alert mail
// (emailNotify) when the worst drive is in WARNING or ALARM.
void checkHealth(QVector<DriveRecord> &drives, ServiceSettings &settings, AlertNotifier &alerts);
