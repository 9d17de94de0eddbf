// The periodic refresh leaves a drive in standby unread, keeps its values and says that it sleeps.
#include "support/drive_list_test.h"
#include "support/machine_file.h"

#include "platform/machine_backends.h"
#include "service/alerts/alert_notifier.h"
#include "service/alerts/temperature_log.h"
#include "service/config/service_switches.h"
#include "service/disk/ata_smart.h"
#include "service/disk/health_check.h"
#include "service/disk/payload_records.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

namespace {

// Builds one simulated ATA drive for the machine file. The temperature becomes the raw value of
// SMART attribute 194, and readCounter names the file whose count reads() returns. Keys in extra
// are inserted last, so they replace a default of the same name, as the NVMe case below does.
QJsonObject ataDrive(int temperature, const QString &powerMode, const QJsonObject &extra = {})
{
    QJsonObject drive { { QStringLiteral("probe"), 0 }, { QStringLiteral("powerMode"), powerMode },
        { QStringLiteral("readCounter"), QStringLiteral("sda.reads") },
        { QStringLiteral("identify"), QJsonObject { { QStringLiteral("model"), QStringLiteral("Sleepy") } } },
        { QStringLiteral("smart"),
            QJsonObject { { QStringLiteral("attributes"),
                QJsonArray { QJsonObject {
                    { QStringLiteral("id"), 194 }, { QStringLiteral("raw"), QString::number(temperature) } } } } } } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        drive.insert(it.key(), it.value());
    return drive;
}

// Discards event-log writes and reports every alarm mail as sent, so checkHealth can run with the
// temperature log as its only visible effect.
struct SilentNotifier : AlertNotifier {
    void writeEventLog(const QString &, EventType, int, int) override { }
    bool sendAlarmMail(int, const QString &) override { return true; }
};

class Standby : public DriveListTest {
protected:
    void SetUp() override
    {
        DriveListTest::SetUp();
        // serviceSwitches() is shared state that a test may change, as skipStandby is changed
        // below. Resetting it here and again in TearDown keeps one test's setting out of the next.
        serviceSwitches() = ServiceSwitches();
    }
    void TearDown() override
    {
        serviceSwitches() = ServiceSwitches();
        DriveListTest::TearDown();
    }
    qint64 reads() const
    {
        QFile counter(machine.directory() + QStringLiteral("/sda.reads"));
        // A counter file that does not exist yet counts as zero reads.
        return counter.open(QIODevice::ReadOnly) ? counter.readAll().trimmed().toLongLong() : 0;
    }
    void detectAndRead(ATA_Smart &access)
    {
        QSignalSpy finished(&access, &ATA_Smart::finishedScanSMART);
        access.detectDrives();
        access.startSmartReaders();
        // The scan can finish before the spy starts waiting, so a signal that was already counted
        // is accepted first; otherwise the wait lasts up to ten seconds.
        ASSERT_TRUE(finished.count() == 1 || finished.wait(10000));
    }
    // Counts records from the file size alone; a log that does not exist has size 0 and so 0
    // records.
    int temperatureRecords() const
    {
        // Every record is 8 bytes.
        return int(QFileInfo(serviceSettings().serviceDirectory + TemperatureLogName).size() / 8);
    }

    // Each test starts from one active drive at 38 degrees and rewrites the file to change the
    // power mode.
    MachineFile machine { QJsonArray { ataDrive(38, QStringLiteral("active")) } };
};

} // namespace

TEST_F(Standby, SleepingDriveIsNotReadAndKeepsItsValues)
{
    ATA_Smart access(simulatedMachineBackends(machine.path()));
    detectAndRead(access);
    ASSERT_EQ(driveList().at(0).temperature, 38);
    // Later checks compare against this count, so only the reads made by refreshes are measured.
    const qint64 afterDetection = reads();
    EXPECT_GE(afterDetection, 1);

    // Only the file changes, so a refresh that read the drive would now see 47 instead of 38.
    machine.write({ ataDrive(47, QStringLiteral("standby")) });
    access.refreshSmartValues(false);
    const DriveRecord &drive = driveList().at(0);
    EXPECT_EQ(reads(), afterDetection) << "a refresh read the sleeping drive";
    EXPECT_TRUE(drive.asleep);
    EXPECT_EQ(drive.temperature, 38);
    // Field 6 of the device record is "2" while the drive sleeps and "1" once it is read again.
    // The record keeps its 25 fields while asleep.
    EXPECT_EQ(deviceRecord(drive).split(QStringLiteral("~;")).at(6), QStringLiteral("2"));
    EXPECT_EQ(deviceRecord(drive).split(QStringLiteral("~;")).size(), 25);

    SilentNotifier alerts;
    // While the drive is asleep, checkHealth leaves the temperature log empty; after it wakes, the
    // same call appends exactly one record.
    checkHealth(driveList(), serviceSettings(), alerts, true);
    EXPECT_EQ(temperatureRecords(), 0) << "no temperature record for a sleeping drive";

    machine.write({ ataDrive(47, QStringLiteral("idle")) });
    access.refreshSmartValues(false);
    // Waking clears the asleep flag, and exactly one refresh read picks up the new value of 47.
    EXPECT_EQ(reads(), afterDetection + 1);
    EXPECT_FALSE(driveList().at(0).asleep);
    EXPECT_EQ(driveList().at(0).temperature, 47);
    EXPECT_EQ(deviceRecord(driveList().at(0)).split(QStringLiteral("~;")).at(6), QStringLiteral("1"));
    checkHealth(driveList(), serviceSettings(), alerts, true);
    EXPECT_EQ(temperatureRecords(), 1);
}

TEST_F(Standby, DetectionForcedReadsAndTheSwitchStillRead)
{
    // The drive sleeps from the start, yet detection still reads it, so the first temperature is
    // 40.
    machine.write({ ataDrive(40, QStringLiteral("standby")) });
    ATA_Smart access(simulatedMachineBackends(machine.path()));
    detectAndRead(access);
    EXPECT_EQ(driveList().at(0).temperature, 40) << "detection reads a sleeping drive";
    const qint64 afterDetection = reads();

    access.refreshSmartValues(true);
    EXPECT_EQ(reads(), afterDetection + 1) << "the power-on measurement reads every drive";

    // With skipStandby off, an ordinary refresh reads the sleeping drive too and leaves it marked
    // awake.
    serviceSwitches().skipStandby = false;
    access.refreshSmartValues(false);
    EXPECT_EQ(reads(), afterDetection + 2);
    EXPECT_FALSE(driveList().at(0).asleep);
}

TEST_F(Standby, DrivesWithoutPowerModeAreAlwaysRead)
{
    // Method 3 (NVMe, SCSI) has no CHECK POWER MODE: such a drive is read as before.
    machine.write({ ataDrive(35, QStringLiteral("standby"),
        { { QStringLiteral("methods"), QJsonArray { 3 } },
            { QStringLiteral("descriptor"),
                QJsonObject { { QStringLiteral("product"), QStringLiteral("Fastline NV1") },
                    { QStringLiteral("revision"), QStringLiteral("1.0") } } } }) });
    ATA_Smart access(simulatedMachineBackends(machine.path()));
    detectAndRead(access);
    const qint64 afterDetection = reads();
    access.refreshSmartValues(false);
    // The drive counts as read even though its power mode says standby.
    EXPECT_EQ(reads(), afterDetection + 1);
    EXPECT_FALSE(driveList().at(0).asleep);
}
