// The console's protocol client against the real service on the simulated file server.
#include "common/smart_catalogue.h"
#include "console/console_test_support.h"
#include "console/core/reply_parsers.h"
#include "support/service_process.h"

#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Reads the same machine description the service process is started from, so the expected values
// match what the service simulates.
QJsonObject serverMachine()
{
    QFile file(ServiceProcess::shippedMachine(QStringLiteral("server.json")));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Strings are parsed with base 0, so "0x10" gives 16 and "42" gives 42. Plain numbers go through
// double, which holds integers exactly only up to 2^53.
qint64 jsonNumber(const QJsonValue &value)
{
    if (value.isString())
        return value.toString().toLongLong(nullptr, 0);
    return static_cast<qint64>(value.toDouble());
}

// What the description says a drive is called: the storage descriptor where there is one
// (a USB bridge, an NVMe drive), else its IDENTIFY data.
QString expectedModel(const QJsonObject &drive)
{
    // Vendor and product joined by a space and trimmed. An empty vendor leaves just the product.
    const QJsonObject descriptor = drive.value(QStringLiteral("descriptor")).toObject();
    if (!descriptor.isEmpty())
        return (descriptor.value(QStringLiteral("vendor")).toString() + QLatin1Char(' ')
            + descriptor.value(QStringLiteral("product")).toString())
            .trimmed();
    return drive.value(QStringLiteral("identify")).toObject().value(QStringLiteral("model")).toString();
}

// SMART data is expected only for a drive that lists at least one method and is not marked as
// hanging.
bool readsSmart(const QJsonObject &drive)
{
    return !drive.value(QStringLiteral("methods")).toArray().isEmpty()
        && !drive.value(QStringLiteral("hangs")).toBool();
}

} // namespace

// One service process serves the whole suite. Its start is checked, and the suite waits up to 90 s
// for its ready greeting before any test runs.
class ClientAgainstService : public HostTableTest {
protected:
    static void SetUpTestSuite()
    {
        s_service = new ServiceProcess(QStringLiteral("server.json"));
        ASSERT_TRUE(s_service->start()) << s_service->output().constData();
        ASSERT_FALSE(waitForReadyGreeting(s_service->port(), 90000).isEmpty());
    }
    static void TearDownTestSuite()
    {
        s_service->stop();
        delete s_service;
        s_service = nullptr;
    }

    SMART_Tcp_Timer *addThisComputer()
    {
        return addAddressHost(s_service->port(), QStringLiteral("127.0.0.1"), HostThisComputer);
    }
    static HostRecord &host() { return hostTable.at(0); }

    static ServiceProcess *s_service;
};

ServiceProcess *ClientAgainstService::s_service = nullptr;

TEST_F(ClientAgainstService, OnePollFillsTheHostTableAsTheMachineDescriptionSays)
{
    SMART_Tcp_Timer *client = addThisComputer();
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    ASSERT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();
    EXPECT_TRUE(host().lastExchangeOk);
    EXPECT_FALSE(client->busy());

    // The greeting: the service's defaults and this computer's name.
    EXPECT_EQ(host().computerName, QHostInfo::localHostName());
    EXPECT_FALSE(host().serviceVersion.isEmpty());
    EXPECT_EQ(host().smartInterval, 180000);
    EXPECT_EQ(host().freeSpaceInterval, 300000);
    // 55 and 65 are the service's default thresholds, checked before any SET in this test.
    EXPECT_EQ(host().warnTemp, 55);
    EXPECT_EQ(host().critTemp, 65);
    EXPECT_EQ(host().hostStatus, 1);
    EXPECT_EQ(host().address, QHostAddress(QStringLiteral("127.0.0.1")));

    const QJsonObject machine = serverMachine();
    const QJsonArray drives = machine.value(QStringLiteral("drives")).toArray();
    // Disks are expected in the same order as the description's drives, so index i pairs drive i
    // with disk i.
    ASSERT_EQ(host().disks.size(), drives.size());
    // Expected temperatures keyed by serial. A drive missing from the map gets −1 and fails the
    // check.
    const QMap<QString, int> temperatures { { QStringLiteral("CV240-1B04C77E"), 31 },
        { QStringLiteral("HV8E2019A4410"), 36 }, { QStringLiteral("HV8E2019A4417"), 37 },
        { QStringLiteral("BM4K-9T02LL57"), 41 }, { QStringLiteral("BM500-0H7712K3"), 44 },
        { QStringLiteral("KX3N2T0B11904"), 46 } };
    // Maps each drive's probe number to its disk index, so that volumes, which name a
    // deviceNumber, can find their disk.
    QMap<int, int> diskOfProbe;
    for (int i = 0; i < drives.size(); ++i) {
        const QJsonObject drive = drives.at(i).toObject();
        const DiskInfo &disk = host().disks.at(i);
        SCOPED_TRACE(drive.value(QStringLiteral("name")).toString().toStdString());
        diskOfProbe.insert(drive.value(QStringLiteral("probe")).toInt(), i);
        EXPECT_EQ(disk.sizeBytes, static_cast<quint64>(jsonNumber(drive.value(QStringLiteral("sizeBytes")))));
        EXPECT_EQ(disk.model, expectedModel(drive));
        const QJsonObject identify = drive.value(QStringLiteral("identify")).toObject();
        const QJsonObject descriptor = drive.value(QStringLiteral("descriptor")).toObject();
        // The serial comes from IDENTIFY when there is one and from the descriptor otherwise. The
        // firmware below prefers the descriptor's revision instead.
        if (!identify.isEmpty()) {
            EXPECT_EQ(disk.serial, identify.value(QStringLiteral("serial")).toString());
        } else if (!descriptor.isEmpty()) {
            EXPECT_EQ(disk.serial, descriptor.value(QStringLiteral("serial")).toString());
        }
        if (!descriptor.isEmpty()) {
            EXPECT_EQ(disk.firmware, descriptor.value(QStringLiteral("revision")).toString());
        } else if (!identify.isEmpty()) {
            EXPECT_EQ(disk.firmware, identify.value(QStringLiteral("firmware")).toString());
        }
        // Scan fields of a drive never scanned, and no schedule.
        EXPECT_EQ(disk.scanState, 0);
        EXPECT_EQ(disk.scanPercent, 0);
        EXPECT_EQ(disk.scanFirstSector, 0);
        // The last 512-byte sector. For example, 1000204886016 bytes is 1953525168 sectors, so the
        // current sector is 1953525167.
        EXPECT_EQ(disk.scanCurrentSector, static_cast<qint64>(disk.sizeBytes / 512) - 1);
        // An unscanned drive carries 1980-01-01 00:00 as its scan time.
        EXPECT_EQ(disk.scanTime, QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
        EXPECT_TRUE(disk.badRanges.isEmpty());
        EXPECT_EQ(disk.schedPeriod, 0);

        // Drives that cannot be read have no attributes and no temperature, and their SMART state
        // stays below 1.
        if (!readsSmart(drive)) {
            EXPECT_LT(disk.smartState, 1);
            EXPECT_TRUE(disk.attributes.isEmpty());
            EXPECT_FALSE(disk.temperaturePresent);
            continue;
        }
        EXPECT_EQ(disk.smartState, 1);
        EXPECT_EQ(disk.healthStatus, 1);
        EXPECT_TRUE(disk.temperaturePresent);
        EXPECT_EQ(disk.temperature, temperatures.value(disk.serial, -1));
        // Attributes are matched by id, so the order they arrive in does not matter.
        const QJsonArray attributes
            = drive.value(QStringLiteral("smart")).toObject().value(QStringLiteral("attributes")).toArray();
        ASSERT_EQ(disk.attributes.size(), attributes.size());
        EXPECT_EQ(disk.attributeCount, attributes.size());
        for (const QJsonValue &value : attributes) {
            const QJsonObject expected = value.toObject();
            const int id = expected.value(QStringLiteral("id")).toInt();
            const auto found = std::find_if(
                disk.attributes.begin(), disk.attributes.end(), [id](const SmartAttribute &a) { return a.id == id; });
            ASSERT_NE(found, disk.attributes.end()) << "attribute " << id;
            SCOPED_TRACE(id);
            EXPECT_EQ(found->value, expected.value(QStringLiteral("value")).toInt());
            EXPECT_EQ(found->worst, expected.value(QStringLiteral("worst")).toInt());
            EXPECT_EQ(found->threshold, expected.value(QStringLiteral("threshold")).toInt());
            if (id != 194 && id != 9) {
                EXPECT_EQ(found->raw, jsonNumber(expected.value(QStringLiteral("raw"))));
            }
            // Names and descriptions come from the shared SMART catalogue.
            EXPECT_EQ(found->name, smartAttributeName(id));
            EXPECT_EQ(found->description, smartAttributeDescription(id));
            // Forced health attributes must arrive with advisory 0.
            if (isForcedHealthAttribute(id)) {
                EXPECT_EQ(found->advisory, 0);
            }
        }
    }

    // Volumes: each on the drive its device number names, with its label, file system and sizes.
    QMap<int, int> volumesOfDisk;
    for (const QJsonValue &value : machine.value(QStringLiteral("volumes")).toArray()) {
        const QJsonObject volume = value.toObject();
        const int probe = volume.value(QStringLiteral("deviceNumber")).toInt();
        // Volumes on a device number no drive claims are skipped.
        if (!diskOfProbe.contains(probe))
            continue;
        const int diskIndex = diskOfProbe.value(probe);
        ++volumesOfDisk[diskIndex];
        const QVector<VolumeInfo> &volumes = host().disks.at(diskIndex).volumes;
        const QString label = volume.value(QStringLiteral("label")).toString();
        // Found by label. With two equal labels on one disk, find_if would return the first one.
        const auto found
            = std::find_if(volumes.begin(), volumes.end(), [&label](const VolumeInfo &v) { return v.label == label; });
        ASSERT_NE(found, volumes.end()) << label.toStdString();
        EXPECT_EQ(found->fileSystem, volume.value(QStringLiteral("fileSystem")).toString());
        EXPECT_EQ(found->position, static_cast<int>(found - volumes.begin()));
        // A missing spaceKnown counts as true, and only then are the sizes compared.
        if (volume.value(QStringLiteral("spaceKnown")).toBool(true)) {
            EXPECT_EQ(found->totalBytes, static_cast<quint64>(jsonNumber(volume.value(QStringLiteral("totalBytes")))));
            EXPECT_EQ(found->freeBytes, static_cast<quint64>(jsonNumber(volume.value(QStringLiteral("freeBytes")))));
        }
    }
    // QMap::value returns 0 for disks never counted, so a disk with no described volumes must
    // report none.
    for (int i = 0; i < host().disks.size(); ++i) {
        EXPECT_EQ(host().disks.at(i).volumes.size(), volumesOfDisk.value(i)) << "disk " << i;
        EXPECT_EQ(host().disks.at(i).volumeCount, volumesOfDisk.value(i)) << "disk " << i;
    }

    // The 30-day history holds the readings of the health check after detection.
    ASSERT_FALSE(host().tempHistory.isEmpty());
    // Each sample must name an existing disk, match that disk's current temperature, and be at
    // most an hour old.
    for (const TempSample &sample : host().tempHistory) {
        ASSERT_GE(sample.drive, 0);
        ASSERT_LT(sample.drive, host().disks.size());
        EXPECT_EQ(sample.temperature, host().disks.at(sample.drive).temperature);
        EXPECT_LE(sample.time.secsTo(QDateTime::currentDateTime()), 3600);
    }
}

TEST_F(ClientAgainstService, SetChangesTheServiceSettingsThatTheNextGreetingCarries)
{
    SMART_Tcp_Timer *client = addThisComputer();
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    host().warnTemp = 48;
    host().critTemp = 58;
    host().smartInterval = 240000;
    host().popupNotify = false;
    host().smtpServer = QStringLiteral("mail.example.org");
    host().smtpPort = 2525;
    host().warnTask = QStringLiteral("/usr/local/bin/warn-admin");
    ASSERT_EQ(runExchange(client, [client] { client->setNewSettings_Host(); }), 1);
    ASSERT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();

    // Cleared locally, so the values read back after the next poll can only have come from the
    // service's greeting.
    host().warnTemp = 0;
    host().smtpServer.clear();
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    EXPECT_EQ(host().warnTemp, 48);
    EXPECT_EQ(host().critTemp, 58);
    EXPECT_EQ(host().smartInterval, 240000);
    EXPECT_FALSE(host().popupNotify);
    EXPECT_EQ(host().smtpServer, QStringLiteral("mail.example.org"));
    EXPECT_EQ(host().smtpPort, 2525);
    EXPECT_EQ(host().warnTask, QStringLiteral("/usr/local/bin/warn-admin"));
}

TEST_F(ClientAgainstService, RangeQueryFillsOnlyTheRangeHistory)
{
    SMART_Tcp_Timer *client = addThisComputer();
    const QDateTime from = QDateTime::currentDateTime().addDays(-1);
    const QDateTime to = QDateTime::currentDateTime().addSecs(60);
    // A fresh host with no poll, so only the range query has run.
    ASSERT_EQ(runExchange(client, [&] { client->getStatRange(from, to); }), 1);
    ASSERT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();
    ASSERT_FALSE(host().rangeHistory.isEmpty());
    // The range query fills rangeHistory alone and never touches tempHistory.
    EXPECT_TRUE(host().tempHistory.isEmpty());
    for (const TempSample &sample : host().rangeHistory) {
        // The request's time format carries whole seconds, so a sample can sit up to one second
        // before "from".
        EXPECT_GE(sample.time, from.addSecs(-1));
        EXPECT_LE(sample.time, to);
    }
}

TEST_F(ClientAgainstService, ScanCommandsAreAnsweredAndEachEndsWithTheScanStatus)
{
    SMART_Tcp_Timer *client = addThisComputer();
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    ASSERT_FALSE(host().disks.isEmpty());
    const int disks = host().disks.size();
    // The schedule date is three days after today.
    const QDate date = QDate::currentDate().addDays(3);
    const std::vector<std::pair<const char *, std::function<void()>>> commands {
        { "STARTSCAN", [client] { client->startScanDisk(0, 65536, 0, 2047); } },
        { "STOPSCAN", [client] { client->stopScanDisk(0); } },
        { "SETSCANSCHED", [client, date] { client->setScanScheduler(1, 1, 0, date, QTime(3, 30, 0)); } },
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command.first);
        ASSERT_EQ(runExchange(client, command.second), 1);
        EXPECT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();
        EXPECT_EQ(host().disks.size(), disks);
        // Every command ends with a scan status, and the disk count must survive it.
        EXPECT_EQ(host().disks.at(0).scanFirstSector % 512, 0); // a status came and was read
    }
}

TEST_F(ClientAgainstService, ResetDetectsAgainAndRefillsTheTable)
{
    SMART_Tcp_Timer *client = addThisComputer();
    // The reset makes the service detect again. The client retries every 20 ms while it reports
    // DETECTING, with 90 s allowed for the whole exchange.
    client->setDetectingRetryMs(20);
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    const int disks = host().disks.size();
    ASSERT_EQ(runExchange(
                  client, [client] { client->reset_Host(); }, 90000),
        1);
    ASSERT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();
    // Detection runs again, refilling the same number of disks, their attributes and the
    // temperature history.
    EXPECT_EQ(host().disks.size(), disks);
    EXPECT_FALSE(host().disks.at(0).attributes.isEmpty());
    EXPECT_FALSE(host().tempHistory.isEmpty());
}
