/*
 * Drives ATA_Smart against a simulated machine whose drives are described as JSON in a
 * MachineFile, and checks detection, a full reader pass, power-on unit measurement, value refresh
 * and the reader watchdog. The helpers build JSON attribute and drive objects, and the fixture's
 * runPass detects drives, starts the readers and waits for finishedScanSMART. Between calls, tests
 * rewrite the machine file so that the same drives appear to change over time. Results are read
 * from the shared drive list that DriveListTest provides.
 */
#include "support/drive_list_test.h"
#include "support/machine_file.h"

#include "platform/machine_backends.h"
#include "service/disk/ata_smart.h"
#include "service/disk/drive_record.h"
#include "service/settings/service_settings.h"
#include "service/scan/scan_tread.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The raw value goes in as a decimal string and the flags are fixed at "0x0032"; value and
// threshold default to 100 and 0, so most callers give only id and raw.
QJsonObject attribute(int id, qint64 raw, int value = 100, int threshold = 0)
{
    return { { QStringLiteral("id"), id }, { QStringLiteral("flags"), QStringLiteral("0x0032") },
        { QStringLiteral("value"), value }, { QStringLiteral("threshold"), threshold },
        { QStringLiteral("raw"), QString::number(raw) } };
}

// Keys in extra are inserted after the base keys, so they add fields such as "hangs" or "methods"
// and replace a base field of the same name.
QJsonObject smartDrive(int probe, const QJsonArray &attributes, const QJsonObject &extra = {})
{
    QJsonObject object { { QStringLiteral("probe"), probe }, { QStringLiteral("sizeBytes"), 500107862016.0 },
        { QStringLiteral("identify"),
            QJsonObject { { QStringLiteral("model"), QStringLiteral("Disk %1").arg(probe) } } },
        { QStringLiteral("smart"), QJsonObject { { QStringLiteral("attributes"), attributes } } } };
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

class MonitoringCycle : public DriveListTest {
protected:
    // Detects the drives and runs one reader pass to its end.
    bool runPass(ATA_Smart &access, int timeoutMs = 10000)
    {
        QSignalSpy finished(&access, &ATA_Smart::finishedScanSMART);
        access.detectDrives();
        access.startSmartReaders();
        // The count check covers a pass that already ended inside startSmartReaders, as with no
        // drives; without it the spy would wait for a second signal that never comes.
        return finished.count() == 1 || finished.wait(timeoutMs);
    }
};

} // namespace

TEST_F(MonitoringCycle, NoDrivesFinishesAtOnce)
{
    MachineFile machine;
    ATA_Smart access(simulatedMachineBackends(machine.path()));
    QSignalSpy finished(&access, &ATA_Smart::finishedScanSMART);
    access.detectDrives();
    access.startSmartReaders();
    // With no drives, the signal is emitted synchronously, before any event loop runs.
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(MonitoringCycle, FullReadStoresAttributesAndPowerOnUnit)
{
    MachineFile machine({ smartDrive(0, { attribute(9, 50000), attribute(194, 38) }),
        smartDrive(1, {},
            { { QStringLiteral("methods"), QJsonArray {} },
                { QStringLiteral("failingQueries"), QJsonArray { QStringLiteral("descriptor") } } }) });
    ATA_Smart access(simulatedMachineBackends(machine.path()));
    ASSERT_TRUE(runPass(access));
    const DriveRecord &read = driveList().at(0);
    EXPECT_EQ(read.smartState, 1);
    EXPECT_EQ(read.attributeCount, 2);
    EXPECT_EQ(read.temperature, 38);
    // The first read leaves the unit undecided, so raw 50000 is stored with unit 2, and
    // powerOnRawAtRead keeps this raw value as the base for the later measurement.
    EXPECT_EQ(read.powerOnUnit, 2) << "50000 counts as minutes until measured";
    EXPECT_EQ(read.powerOnRaw, 50000);
    EXPECT_EQ(read.powerOnRawAtRead, 50000);
    // The second drive has an empty methods list and a failing descriptor query; it still ends the
    // pass, with smartState 0 rather than -1.
    EXPECT_EQ(driveList().at(1).smartState, 0) << "no access method: an empty block, read without attributes";

    // 130 more units by the time of the measurement: a seconds counter.
    machine.write({ smartDrive(0, { attribute(9, 50130), attribute(194, 41) }) });
    access.measurePowerOnUnits();
    // The measurement sees 50130 - 50000 = 130 units since the read, settles on unit 4 and marks
    // it final; the base at read stays 50000 while the temperature is taken from the new
    // description.
    EXPECT_EQ(driveList().at(0).powerOnUnit, 4);
    EXPECT_TRUE(driveList().at(0).powerOnUnitFinal);
    EXPECT_EQ(driveList().at(0).powerOnRawAtRead, 50000);
    EXPECT_EQ(driveList().at(0).temperature, 41);
}

TEST_F(MonitoringCycle, RefreshTakesValuesByPositionFromTheRewrittenDescription)
{
    MachineFile machine({ smartDrive(0, { attribute(5, 0, 100, 10), attribute(194, 35) }) });
    ATA_Smart access(simulatedMachineBackends(machine.path()));
    ASSERT_TRUE(runPass(access));
    machine.write({ smartDrive(0, { attribute(5, 12, 97, 50), attribute(194, 0x0172) }) });
    // The refresh matches values by the attribute's position in the list, so index 0 is attribute
    // 5 in both descriptions.
    access.refreshSmartValues(false);
    const DriveRecord &drive = driveList().at(0);
    EXPECT_EQ(drive.attributes.at(0).value, 97);
    EXPECT_EQ(drive.attributes.at(0).raw, 12);
    // Value and raw follow the rewrite (97, 12), but the threshold keeps 10 from the full read
    // instead of the new 50.
    EXPECT_EQ(drive.attributes.at(0).threshold, 10) << "thresholds are not refreshed";
    // 0x0172 is 370, read as tenths, which gives 37 degrees.
    EXPECT_EQ(drive.temperature, 37) << "0x0172 tenths of a degree";
}

// The one test that waits for the real watchdog.
TEST_F(MonitoringCycle, HangingReaderIsGivenUpAfterTwentySeconds)
{
    MachineFile machine({ smartDrive(0, { attribute(194, 33) }),
        smartDrive(1, { attribute(194, 44) },
            { { QStringLiteral("hangs"), true }, { QStringLiteral("hangSeconds"), 120 } }) });
    ATA_Smart access(simulatedMachineBackends(machine.path()));
    QElapsedTimer clock;
    clock.start();
    // The 40 s wait leaves room above the 20 s watchdog; checking elapsed against 19000 rather
    // than 20000 allows for timer slack.
    ASSERT_TRUE(runPass(access, 40000));
    EXPECT_GE(clock.elapsed(), 19000) << "the pass waits for the watchdog";
    EXPECT_EQ(driveList().at(0).smartState, 1);
    // The given-up drive is marked -1 while the first drive's result is kept.
    EXPECT_EQ(driveList().at(1).smartState, -1);
    // The abandoned reader was released: a new pass over the same drives works.
    machine.write({ smartDrive(0, { attribute(194, 33) }), smartDrive(1, { attribute(194, 44) }) });
    ASSERT_TRUE(runPass(access));
    EXPECT_EQ(driveList().at(1).smartState, 1);
    EXPECT_EQ(driveList().at(1).temperature, 44);
}
