// The verdict rules of the health check and the alerts it raises.
#include "service/disk/health_check.h"

#include "service/alerts/temperature_log.h"

#include <QtGlobal>

namespace {

constexpr qint32 ValueWarningLimit = 10;
constexpr qint32 ValueAlarmLimit = 5;

qint32 celsiusToFahrenheit(qint32 celsius)
{
    return celsius * 9 / 5 + 32;
}

// Normalized values run up to 253 on some drives and up to 200 on others; both scales map onto 100.
qint32 attributeHealth(qint32 value)
{
    if (value > 200)
        return qint32(value / 253.0 * 100.0);
    if (value > 100)
        return qint32(value / 200.0 * 100.0);
    return value;
}

// Attributes that count sectors the drive could not read or had to move.
struct SectorCounter {
    qint32 id;
    const char *what;
};
constexpr SectorCounter SectorCounters[] = {
    { 5, "reallocated sectors" },
    { 197, "pending sectors" },
    { 198, "uncorrectable sectors" },
};

// The sector counts and the drive's own prediction, added to a verdict already made from the values.
void addSectorFindings(const DriveRecord &drive, DriveVerdict &verdict)
{
    for (const AttributeRecord &attribute : drive.attributes) {
        for (const SectorCounter &counter : SectorCounters) {
            // The count is the low 32 bits: some drives keep other data in the upper raw bytes.
            const qint64 count = attribute.raw & 0xFFFFFFFF;
            if (attribute.id != counter.id || count <= 0)
                continue;
            verdict.status = qMax(verdict.status, qint32(HealthWarning));
            verdict.findings += QStringLiteral("   Parameter ID %1 raw=%2 (%3)\n")
                                    .arg(attribute.id)
                                    .arg(count)
                                    .arg(QLatin1String(counter.what));
        }
    }
    if (drive.failurePrediction == 1) {
        verdict.status = HealthAlarm;
        verdict.findings += drive.accessMethod == 3
            ? QStringLiteral("   Drive predicts failure (NVMe critical warning or SCSI informational exception)\n")
            : QStringLiteral("   Drive predicts failure (S.M.A.R.T. status: threshold exceeded)\n");
    }
}

} // namespace

DriveVerdict evaluateDrive(
    const DriveRecord &drive, qint32 warningTemperature, qint32 criticalTemperature, bool sectorHealth)
{
    DriveVerdict verdict;
    if (drive.temperaturePresent) {
        // Reaching the critical limit also names the temperature, even when it is set below the warning limit.
        const bool warm = drive.temperature >= warningTemperature;
        const bool hot = drive.temperature >= criticalTemperature;
        if (warm || hot) {
            verdict.status = HealthWarning;
            verdict.findings += QStringLiteral("   Temperature=%1 Celsius (%2 Fahrengeit)\n")
                                    .arg(drive.temperature)
                                    .arg(celsiusToFahrenheit(drive.temperature));
        }
        if (hot)
            verdict.status = HealthAlarm;
    }
    for (const AttributeRecord &attribute : drive.attributes) {
        if (attribute.advisory != 0)
            continue; // advisory attributes never affect the verdict
        verdict.healthPercent = qMin(verdict.healthPercent, attributeHealth(attribute.value));
        if (attribute.value <= attribute.threshold || attribute.value <= ValueWarningLimit) {
            if (verdict.status == HealthOk)
                verdict.status = HealthWarning;
            verdict.findings += QStringLiteral("   Parameter ID %1=%2\n").arg(attribute.id).arg(attribute.value);
        }
        if (attribute.value <= ValueAlarmLimit)
            verdict.status = HealthAlarm;
    }
    if (sectorHealth)
        addSectorFindings(drive, verdict);
    return verdict;
}

void checkHealth(QVector<DriveRecord> &drives, ServiceSettings &settings, AlertNotifier &alerts, bool sectorHealth)
{
    settings.overallStatus = 0;
    QString alertText;
    for (int index = 0; index < drives.size(); ++index) {
        DriveRecord &drive = drives[index];
        if (drive.smartState < 1 || !drive.monitored)
            continue;
        const DriveVerdict verdict = evaluateDrive(drive, settings.wTemp, settings.cTemp, sectorHealth);
        drive.healthPercent = verdict.healthPercent;
        drive.healthStatus = verdict.status;
        settings.overallStatus = qMax(settings.overallStatus, verdict.status);
        if (verdict.status > HealthOk) {
            alertText += QStringLiteral("ID: %1 %2\n%3")
                             .arg(drive.deviceNumber)
                             .arg(drive.model, verdict.findings.left(verdict.findings.size() - 1));
            alertText += QLatin1Char('\n');
        }
        if (drive.temperaturePresent && !drive.asleep)
            appendTemperatureRecord(settings.serviceDirectory, index, drive.temperature);
    }
    alertText.chop(1);

    if (settings.overallStatus == HealthWarning || settings.overallStatus == HealthAlarm) {
        const bool alarm = settings.overallStatus == HealthAlarm;
        if (settings.logSysEvLog)
            alerts.writeEventLog(alertText, alarm ? EventType::Error : EventType::Warning, settings.overallStatus, 0);
        if (settings.emailNotify)
            alerts.sendAlarmMail(settings.overallStatus, alertText);
    }
}
