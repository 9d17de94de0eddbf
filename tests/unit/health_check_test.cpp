/*
 * Checks how checkHealth judges drives and reports the outcome. A RecordingNotifier stands in for
 * the event log and mail, and a temporary service directory holds the temperature log. judgedDrive
 * builds each drive from a temperature and a list of SMART attributes. The tests compare each
 * drive's status and health percent, the overall status stored in the settings, the alert texts
 * and the temperature records. Status 1 raises no alert, 2 a warning and 3 an error, and a last
 * test feeds raw SMART blocks through decodeFullRead to evaluateDrive.
 */
#include "service/alerts/temperature_log.h"
#include "service/disk/health_check.h"
#include "service/disk/smart_decode.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Holds the arguments of one writeEventLog call.
struct EventEntry {
    QString text;
    EventType type;
    int eventId;
    int category;
};

struct MailAttempt {
    int level;
    QString text;
};

// Keeps every event and mail in order instead of sending them, and sendAlarmMail always reports
// success.
class RecordingNotifier : public AlertNotifier {
public:
    QVector<EventEntry> events;
    QVector<MailAttempt> mails;
    void writeEventLog(const QString &text, EventType type, int eventId, int category) override
    {
        events.append({ text, type, eventId, category });
    }
    bool sendAlarmMail(int level, const QString &text) override
    {
        mails.append({ level, text });
        return true;
    }
};

// Holds one attribute as judgedDrive copies it. A nonzero advisory marks an attribute the verdict
// leaves out, as the advisory case shows.
struct Attr {
    int id;
    int value;
    int threshold;
    int advisory;
};

// smartState 1 makes the drive count as read, so checkHealth judges it. A temperature of -1 means
// no sensor and sets temperaturePresent false with temperature 0.
DriveRecord judgedDrive(int deviceNumber, const QString &model, int temperature, const QVector<Attr> &attributes)
{
    DriveRecord drive;
    drive.deviceNumber = deviceNumber;
    drive.model = model;
    drive.smartState = 1;
    drive.temperaturePresent = temperature >= 0;
    drive.temperature = qMax(temperature, 0);
    for (const Attr &a : attributes) {
        AttributeRecord record;
        record.id = a.id;
        record.value = a.value;
        record.threshold = a.threshold;
        record.advisory = a.advisory;
        drive.attributes.append(record);
    }
    drive.attributeCount = drive.attributes.size();
    return drive;
}

class HealthCheck : public ::testing::Test {
protected:
    QTemporaryDir directory;
    ServiceSettings settings;
    RecordingNotifier alerts;

    // Both notification switches are on, so every non-OK verdict should be both logged and mailed.
    // The service directory points at the temporary one so the temperature log lands there.
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        settings.serviceDirectory = directory.path() + QLatin1Char('/');
        settings.logSysEvLog = true;
        settings.emailNotify = true;
    }
    // An absent log reads as empty.
    QByteArray temperatureLog() const
    {
        QFile file(settings.serviceDirectory + TemperatureLogName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

// Temperature at the warning limit gives status 2 and at the critical limit 3, even when critical
// is set below warning. An attribute at or below its threshold gives 2, with health equal to its
// value. With no threshold, a value of 4 gives 3, 10 gives 2, and 11 gives 1 though health drops
// to 11. Health is the lowest figure over all attributes, with values above 100 scaled, so 150
// gives 75 and 253 gives 100. Fahrenheit is 9/5·C + 32 rounded down, so 58 °C shows as 136.
TEST_F(HealthCheck, VerdictsOfOneDrive)
{
    const int none = -1; // no temperature attribute
    struct Case {
        const char *what;
        int wTemp;
        int cTemp;
        int temperature;
        QVector<Attr> attributes;
        int status;
        int health;
        QString findings;
    };
    const Case cases[] = {
        { "at the warning limit", 55, 65, 55, {}, 2, 100, "   Temperature=55 Celsius (131 Fahrengeit)" },
        { "at the critical limit", 55, 65, 65, {}, 3, 100, "   Temperature=65 Celsius (149 Fahrengeit)" },
        { "below the limits", 55, 65, 54, {}, 1, 100, "" },
        { "critical set below warning", 70, 60, 65, {}, 3, 100, "   Temperature=65 Celsius (149 Fahrengeit)" },
        { "value above threshold", 55, 65, none, { { 5, 100, 97, 0 } }, 1, 100, "" },
        { "value at threshold", 55, 65, none, { { 5, 97, 97, 0 } }, 2, 97, "   Parameter ID 5=97" },
        { "value 4 without threshold", 55, 65, none, { { 5, 4, 0, 0 } }, 3, 4, "   Parameter ID 5=4" },
        { "value 11 without threshold", 55, 65, none, { { 5, 11, 0, 0 } }, 1, 11, "" },
        { "value 10 without threshold", 55, 65, none, { { 5, 10, 0, 0 } }, 2, 10, "   Parameter ID 5=10" },
        { "advisory attribute at 1", 55, 65, 40, { { 194, 1, 50, 1 } }, 1, 100, "" },
        { "value 253", 55, 65, none, { { 1, 253, 6, 0 } }, 1, 100, "" },
        { "value 150", 55, 65, none, { { 1, 150, 6, 0 } }, 1, 75, "" },
        { "values 230 and 80", 55, 65, none, { { 1, 230, 6, 0 }, { 3, 80, 20, 0 } }, 1, 80, "" },
        { "hot and worn", 55, 65, 58, { { 5, 97, 97, 0 }, { 7, 3, 30, 0 } }, 3, 3,
            "   Temperature=58 Celsius (136 Fahrengeit)\n   Parameter ID 5=97\n   Parameter ID 7=3" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settings.wTemp = c.wTemp;
        settings.cTemp = c.cTemp;
        // Each case gets a fresh recorder. The settings carry over between cases, but each check
        // rewrites overallStatus.
        alerts = RecordingNotifier();
        QVector<DriveRecord> drives = { judgedDrive(3, QStringLiteral("Disk A"), c.temperature, c.attributes) };
        checkHealth(drives, settings, alerts);

        EXPECT_EQ(drives[0].healthStatus, c.status);
        EXPECT_EQ(drives[0].healthPercent, c.health);
        EXPECT_EQ(settings.overallStatus, c.status);
        if (c.status == 1) {
            EXPECT_TRUE(alerts.events.isEmpty());
            EXPECT_TRUE(alerts.mails.isEmpty());
            continue;
        }
        // The alert text starts with the device number and model, then has one indented line per
        // finding, the last without a newline.
        const QString text = QStringLiteral("ID: 3 Disk A\n") + c.findings;
        ASSERT_EQ(alerts.events.size(), 1);
        EXPECT_EQ(alerts.events[0].text, text);
        // The event type follows the status, and both eventId and the mail level equal it.
        EXPECT_EQ(alerts.events[0].type, c.status == 3 ? EventType::Error : EventType::Warning);
        EXPECT_EQ(alerts.events[0].eventId, c.status);
        EXPECT_EQ(alerts.events[0].category, 0);
        ASSERT_EQ(alerts.mails.size(), 1);
        EXPECT_EQ(alerts.mails[0].level, c.status);
        EXPECT_EQ(alerts.mails[0].text, text);
    }
}

TEST_F(HealthCheck, WarningAndAlarmDrivesShareOneAlarm)
{
    // The model "Disk B %3" checks that the text is copied literally rather than filled in as a
    // format argument.
    QVector<DriveRecord> drives = {
        judgedDrive(0, QStringLiteral("Disk A"), 55, {}),
        judgedDrive(2, QStringLiteral("Disk B %3"), 30, { { 5, 4, 0, 0 } }),
    };
    checkHealth(drives, settings, alerts);

    EXPECT_EQ(drives[0].healthStatus, 2);
    EXPECT_EQ(drives[1].healthStatus, 3);
    // A warning drive and an alarm drive give one event and one mail at the higher level 3, with
    // both drives' sections in list order.
    EXPECT_EQ(settings.overallStatus, 3);
    const QString text = QStringLiteral("ID: 0 Disk A\n   Temperature=55 Celsius (131 Fahrengeit)\n"
                                        "ID: 2 Disk B %3\n   Parameter ID 5=4");
    ASSERT_EQ(alerts.events.size(), 1);
    EXPECT_EQ(alerts.events[0].text, text);
    EXPECT_EQ(alerts.events[0].type, EventType::Error);
    ASSERT_EQ(alerts.mails.size(), 1);
    EXPECT_EQ(alerts.mails[0].level, 3);
    EXPECT_EQ(alerts.mails[0].text, text);
}

TEST_F(HealthCheck, NotificationSwitches)
{
    // Each switch gates its own channel, so turning it off suppresses only its event or its mail,
    // independent of the other.
    const QVector<QPair<bool, bool>> switches = { { false, false }, { true, false }, { false, true } };
    for (const auto &[eventLog, mail] : switches) {
        settings.logSysEvLog = eventLog;
        settings.emailNotify = mail;
        alerts = RecordingNotifier();
        QVector<DriveRecord> drives = { judgedDrive(0, QStringLiteral("Disk A"), 60, {}) };
        checkHealth(drives, settings, alerts);
        EXPECT_EQ(alerts.events.size(), eventLog ? 1 : 0);
        EXPECT_EQ(alerts.mails.size(), mail ? 1 : 0);
    }
}

// A drive still hot at the next check is reported again, with no suppression of repeats.
TEST_F(HealthCheck, RepeatsAlertsAtEveryCheck)
{
    QVector<DriveRecord> drives = { judgedDrive(0, QStringLiteral("Disk A"), 60, {}) };
    checkHealth(drives, settings, alerts);
    checkHealth(drives, settings, alerts);
    EXPECT_EQ(alerts.events.size(), 2);
    EXPECT_EQ(alerts.mails.size(), 2);
}

// Drives with smartState -1 or 0, or with monitoring off, are skipped entirely. Each is set to
// HealthAlarm with 0 percent, no alert or temperature record is written, and overallStatus falls
// back to 0 despite the 3 left from before.
TEST_F(HealthCheck, DrivesWithoutDataOrMonitoringAreNotJudged)
{
    DriveRecord unread = judgedDrive(0, QStringLiteral("Unread"), 70, { { 5, 1, 10, 0 } });
    unread.smartState = -1;
    DriveRecord empty = judgedDrive(1, QStringLiteral("Empty"), 70, {});
    empty.smartState = 0;
    DriveRecord unmonitored = judgedDrive(2, QStringLiteral("Unmonitored"), 70, {});
    unmonitored.monitored = false;
    QVector<DriveRecord> drives = { unread, empty, unmonitored };
    settings.overallStatus = 3; // from an earlier check

    checkHealth(drives, settings, alerts);

    EXPECT_EQ(settings.overallStatus, 0);
    for (const DriveRecord &drive : drives) {
        EXPECT_EQ(drive.healthStatus, HealthAlarm) << drive.model.toStdString();
        EXPECT_EQ(drive.healthPercent, 0) << drive.model.toStdString();
    }
    EXPECT_TRUE(alerts.events.isEmpty());
    EXPECT_TRUE(alerts.mails.isEmpty());
    EXPECT_FALSE(QFile::exists(settings.serviceDirectory + TemperatureLogName));
}

// Only judged drives that have a temperature write a record, here Cool and Hot, so two checks
// append four records. Each record holds the drive's list position, 3 for Hot rather than its
// device number 6, and its temperature.
TEST_F(HealthCheck, OneTemperatureRecordPerJudgedDriveInListOrder)
{
    DriveRecord unread = judgedDrive(7, QStringLiteral("Unread"), 50, {});
    unread.smartState = -1;
    QVector<DriveRecord> drives = {
        judgedDrive(4, QStringLiteral("Cool"), 33, {}),
        unread,
        judgedDrive(5, QStringLiteral("No sensor"), -1, { { 5, 100, 36, 0 } }),
        judgedDrive(6, QStringLiteral("Hot"), 100, {}),
    };
    checkHealth(drives, settings, alerts);
    checkHealth(drives, settings, alerts);

    const QByteArray log = temperatureLog();
    // Records are appended across checks, not rewritten.
    ASSERT_EQ(log.size(), 4 * TemperatureRecordSize);
    const QVector<QPair<int, int>> expected
        = { { 0, 33 }, { 3, 100 }, { 0, 33 }, { 3, 100 } }; // drive index, temperature
    for (int r = 0; r < expected.size(); ++r) {
        // Bytes 6 and 7 of each 8-byte record hold the index and the temperature, each plus 33, so
        // 33 °C is stored as 66 and index 3 as 36.
        EXPECT_EQ(quint8(log[r * 8 + 6]) - 33, expected[r].first) << r;
        EXPECT_EQ(quint8(log[r * 8 + 7]) - 33, expected[r].second) << r;
    }
}

// Slot 1 stays all zero between the attributes in slots 0 and 2, yet attribute 5 in slot 2 must
// still be decoded. Its value 4, under threshold 36, makes the verdict an alarm with health 4, and
// these findings end in a newline.
TEST(HealthCheckOfDecodedBlock, AttributePastAnEmptySlotCountsInTheVerdict)
{
    // A data block whose failing pre-failure attribute 5 sits after an empty slot, as on some laptop drives.
    quint8 data[SmartBlockSize] = {};
    quint8 thresholds[SmartBlockSize] = {};
    // Writes one attribute into the data block's slot, with worst equal to value, and writes its
    // id and threshold into the same slot of the threshold block.
    const auto put = [&](int slot, quint8 id, quint8 flags, quint8 value, quint8 threshold) {
        quint8 *entry = data + smartEntryOffset(slot);
        entry[SmartEntryIdOffset] = id;
        entry[SmartEntryFlagsOffset] = flags;
        entry[SmartEntryValueOffset] = value;
        entry[SmartEntryWorstOffset] = value;
        thresholds[smartEntryOffset(slot) + SmartEntryIdOffset] = id;
        thresholds[smartEntryOffset(slot) + SmartThresholdOffset] = threshold;
    };
    put(0, 1, 0x0F, 100, 6);
    put(2, 5, 0x33, 4, 36);
    DriveRecord drive;
    decodeFullRead(drive, data, thresholds);
    const DriveVerdict verdict = evaluateDrive(drive, 55, 65);
    EXPECT_EQ(verdict.status, HealthAlarm);
    EXPECT_EQ(verdict.healthPercent, 4);
    EXPECT_EQ(verdict.findings, QStringLiteral("   Parameter ID 5=4\n"));
}
