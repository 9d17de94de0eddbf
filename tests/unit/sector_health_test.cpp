// The verdict with sector counts and the drive's own failure prediction, with the switch on and off.
#include "service/disk/health_check.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One verdict row. raw goes to the attribute attributeId, where 0 picks none. accessMethod and
// prediction go to the drive. statusOn and statusOff are the expected statuses with the switch on
// and off.
struct SectorCase {
    const char *name;
    qint32 attributeId;
    qint64 raw;
    qint32 accessMethod;
    qint32 prediction;
    qint32 statusOn;
    qint32 statusOff;
    const char *cause; // a text the findings name with the switch on; empty for none
};

// Builds a drive with six attributes, all at value and worst 100. Only attribute 5 has a nonzero
// threshold, 36, so the normalized values stay well above every threshold and only the raw count
// and the prediction vary between rows.
DriveRecord driveWith(const SectorCase &c)
{
    DriveRecord drive;
    drive.smartState = 1;
    drive.accessMethod = c.accessMethod;
    drive.failurePrediction = c.prediction;
    for (qint32 id : { 1, 5, 9, 194, 197, 198 }) {
        AttributeRecord attribute;
        attribute.id = id;
        attribute.value = 100;
        attribute.worst = 100;
        attribute.threshold = id == 5 ? 36 : 0;
        attribute.raw = id == c.attributeId ? c.raw : 0;
        drive.attributes.append(attribute);
    }
    return drive;
}

class SectorVerdict : public ::testing::TestWithParam<SectorCase> { };

TEST_P(SectorVerdict, FollowsTheSwitch)
{
    const SectorCase &c = GetParam();
    const DriveRecord drive = driveWith(c);
    const DriveVerdict on = evaluateDrive(drive, 55, 65, true);
    const DriveVerdict off = evaluateDrive(drive, 55, 65, false);
    EXPECT_EQ(on.status, c.statusOn);
    EXPECT_EQ(off.status, c.statusOff);
    // With the switch off, sector counts and the prediction are ignored entirely: every row gives
    // OK and no findings.
    EXPECT_TRUE(off.findings.isEmpty()) << off.findings.toStdString();
    if (*c.cause)
        EXPECT_TRUE(on.findings.contains(QLatin1String(c.cause))) << on.findings.toStdString();
    else
        EXPECT_TRUE(on.findings.isEmpty()) << on.findings.toStdString();
    // Normalized values at 100 leave the health percentage alone: the counts change the status only.
    EXPECT_EQ(on.healthPercent, 100);
}

// pending_and_exceeded shows the alarm from the prediction outranking the warning from pending
// sectors, while the pending count is still named. A prediction of -1 with method 3 stays OK.
INSTANTIATE_TEST_SUITE_P(Table, SectorVerdict,
    ::testing::Values(SectorCase { "clean", 0, 0, 0, 0, HealthOk, HealthOk, "" },
        SectorCase { "one_reallocated", 5, 1, 0, 0, HealthWarning, HealthOk, "Parameter ID 5 raw=1 (reallocated" },
        SectorCase { "many_pending", 197, 592, 0, 0, HealthWarning, HealthOk, "Parameter ID 197 raw=592 (pending" },
        SectorCase { "uncorrectable", 198, 8, 1, 0, HealthWarning, HealthOk, "ID 198 raw=8 (uncorrectable" },
        // Only the low 32 bits count: drives keep other data in the upper raw bytes.
        SectorCase { "upper_bytes_only", 5, qint64(0x0000AB0000000000), 0, 0, HealthOk, HealthOk, "" },
        // Raw counts of other attributes mean nothing here.
        SectorCase { "other_attribute", 1, 123456, 0, 0, HealthOk, HealthOk, "" },
        SectorCase { "status_exceeded", 0, 0, 0, 1, HealthAlarm, HealthOk, "threshold exceeded" },
        SectorCase { "prediction_method3", 0, 0, 3, 1, HealthAlarm, HealthOk, "NVMe critical warning" },
        SectorCase { "prediction_unknown", 0, 0, 3, -1, HealthOk, HealthOk, "" },
        SectorCase { "pending_and_exceeded", 197, 3, 0, 1, HealthAlarm, HealthOk, "pending" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SectorHealthCheck, PendingSectorsRaiseTheOverallStatusAndTheAlert)
{
    QTemporaryDir dir;
    ServiceSettings settings;
    settings.serviceDirectory = dir.path() + QLatin1Char('/');
    settings.logSysEvLog = true;
    struct Notifier : AlertNotifier {
        QStringList texts;
        void writeEventLog(const QString &text, EventType, int, int) override { texts.append(text); }
        bool sendAlarmMail(int, const QString &) override { return true; }
    } alerts;
    // One drive with 12 pending sectors and event logging on. The drive and the overall status
    // both become warnings, and exactly one event text names the device number, the model and the
    // indented finding.
    QVector<DriveRecord> drives { driveWith({ "", 197, 12, 0, 0, 0, 0, "" }) };
    drives[0].deviceNumber = 0;
    drives[0].model = QStringLiteral("Brightmoor BM-2000DX");
    checkHealth(drives, settings, alerts, true);
    EXPECT_EQ(drives[0].healthStatus, HealthWarning);
    EXPECT_EQ(settings.overallStatus, HealthWarning);
    ASSERT_EQ(alerts.texts.size(), 1);
    EXPECT_EQ(
        alerts.texts[0], QStringLiteral("ID: 0 Brightmoor BM-2000DX\n   Parameter ID 197 raw=12 (pending sectors)"));

    // Running again with the switch off drops the drive back to OK and writes no further event.
    checkHealth(drives, settings, alerts, false);
    EXPECT_EQ(drives[0].healthStatus, HealthOk);
    EXPECT_EQ(alerts.texts.size(), 1);
}

} // namespace
