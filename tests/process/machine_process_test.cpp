// The service on the shipped simulated machines, seen the way the console sees it.
#include "support/machine_file.h"
#include "support/service_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// The result of open is not checked: a missing file gives an empty read, so the function returns
// an empty object.
QJsonObject loadMachine(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Checks the reply prefix, then splits the rest into records on "]~[". An empty payload gives an
// empty list instead of one empty record. A wrong prefix is recorded as a failure, but a list is
// still returned.
QStringList records(const QString &reply, const QString &prefix)
{
    EXPECT_TRUE(reply.startsWith(prefix)) << reply.left(80).toStdString();
    const QString payload = reply.mid(prefix.size());
    return payload.isEmpty() ? QStringList() : payload.split(QStringLiteral("]~["));
}

} // namespace

TEST(MachineProcess, FailingDriveRaisesTheOverallStatusAndLogsTemperatures)
{
    ServiceProcess service(QStringLiteral("failing-drive.json"));
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    // Field 6 carries the overall status. The failing drive lifts it to "3", the same value its
    // own record below shows as ALARM.
    const QStringList greeting = waitForReadyGreeting(service.port()).split(QStringLiteral("]!["));
    ASSERT_EQ(greeting.size(), 23);
    EXPECT_EQ(greeting.at(6), QStringLiteral("3"));

    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(service.port()));
    client.greeting();
    // Asks for the record of device index 0, whose 25 fields are separated by "~;".
    const QStringList device = client.request(QStringLiteral("DEVINFO]![0")).split(QStringLiteral("~;"));
    ASSERT_EQ(device.size(), 25);
    EXPECT_EQ(device.at(21), QStringLiteral("68")) << "temperature";
    EXPECT_EQ(device.at(22), QStringLiteral("3")) << "ALARM";
    // The range runs from the earliest to the latest timestamp that the twelve-digit form allows,
    // so every logged record falls inside it.
    const QString history = client.request(QStringLiteral("GSTATD]![000101000000]![991231235959"));
    ASSERT_TRUE(history.startsWith(QStringLiteral("STATD]![")));
    // Subtracting 8 removes the "STATD]![" prefix. Eight or more characters left over means at
    // least one temperature record came back.
    EXPECT_GE(history.size() - 8, 8) << "at least one temperature record";
    // The temperature log is written in the service's home directory.
    EXPECT_TRUE(QFile::exists(service.homeDirectory() + QStringLiteral("temperature.log")));
}

TEST(MachineProcess, ConsolePollExchangeOnTheServerMachine)
{
    ServiceProcess service(QStringLiteral("server.json"));
    // The machine file is read here too, so each reply can be compared with what the simulated
    // machine declares.
    const QJsonObject machine = loadMachine(service.machinePath());
    const QJsonArray drives = machine.value(QStringLiteral("drives")).toArray();
    ASSERT_TRUE(service.start()) << service.output().toStdString();
    ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER]![")));

    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(service.port()));
    ASSERT_TRUE(client.greeting().startsWith(QStringLiteral("VER]![")));

    const QStringList devices
        = records(client.request(QStringLiteral("ALLDEVINFO")), QStringLiteral("ALLDEVINFO_OK]!["));
    // One record per drive, compared by index: record i belongs to the i-th drive of the JSON
    // array.
    ASSERT_EQ(devices.size(), drives.size());
    for (int i = 0; i < devices.size(); ++i) {
        const QStringList fields = devices.at(i).split(QStringLiteral("~;"));
        ASSERT_EQ(fields.size(), 25) << devices.at(i).toStdString();
        const QJsonObject drive = drives.at(i).toObject();
        const QJsonObject identify = drive.value(QStringLiteral("identify")).toObject();
        // JSON numbers are doubles, so the declared size is converted before it is compared with
        // the unsigned field.
        EXPECT_EQ(
            fields.at(3).toULongLong(), static_cast<quint64>(drive.value(QStringLiteral("sizeBytes")).toDouble()));
        // The serial is compared only for drives whose identify data names one.
        if (identify.contains(QStringLiteral("serial"))) {
            EXPECT_EQ(fields.at(1), identify.value(QStringLiteral("serial")).toString());
        }
        if (drive.value(QStringLiteral("hangs")).toBool()) {
            EXPECT_EQ(fields.at(6), QStringLiteral("-1")) << "a hung reader leaves the drive unread";
        }
    }

    // Collects the device index from field 0 of each SMART entry. At least five distinct drives
    // must report attributes, and field 5 is "0" for every entry.
    QSet<int> indexesWithAttributes;
    for (const QString &entry :
        records(client.request(QStringLiteral("ALLSMARTINFO")), QStringLiteral("ALLSMARTINFO_OK]!["))) {
        const QStringList fields = entry.split(QStringLiteral("~;"));
        ASSERT_EQ(fields.size(), 10) << entry.toStdString();
        EXPECT_EQ(fields.at(5), QStringLiteral("0"));
        indexesWithAttributes.insert(fields.at(0).toInt());
    }
    EXPECT_GE(indexesWithAttributes.size(), 5);

    const QJsonArray volumes = machine.value(QStringLiteral("volumes")).toArray();
    const QStringList volumeEntries
        = records(client.request(QStringLiteral("ALLVOLINFO")), QStringLiteral("ALLVOLINFO_OK]!["));
    // Counts only volumes with a deviceNumber of 0 or more. A missing key defaults to -1, so such
    // a volume is not counted.
    int attachable = 0;
    for (const QJsonValue &volume : volumes)
        attachable += volume.toObject().value(QStringLiteral("deviceNumber")).toInt(-1) >= 0 ? 1 : 0;
    EXPECT_EQ(volumeEntries.size(), attachable) << "volumes on several disks are attached nowhere";
    for (const QString &entry : volumeEntries)
        EXPECT_EQ(entry.split(QStringLiteral("~;")).size(), 7) << entry.toStdString();

    const QString schedule = client.request(QStringLiteral("GETSCANSCHED"));
    // The schedule reply holds one leading piece plus one piece per drive.
    EXPECT_EQ(schedule.split(QStringLiteral("]![")).size(), drives.size() + 1);
    const QString status = client.request(QStringLiteral("GSTATSCAN"));
    ASSERT_TRUE(status.startsWith(QStringLiteral("STATSCAN]![")));
    // mid(11) removes "STATSCAN]![", and the drive entries that follow are separated by '|'.
    EXPECT_EQ(status.mid(11).split(QLatin1Char('|')).size(), drives.size());
    // DIS is answered before the service closes the connection, which waitForClose then sees.
    EXPECT_EQ(client.request(QStringLiteral("DIS")), QStringLiteral("DISCONNECTED"));
    EXPECT_TRUE(client.waitForClose());
}
