// A sleeping simulated drive stays asleep across REFRESH requests of the running service and wakes to be read again.
#include "support/machine_file.h"
#include "support/service_process.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString Separator = QStringLiteral("]![");

QJsonObject drive(const QString &powerMode, int temperature)
{
    return { { QStringLiteral("probe"), 0 }, { QStringLiteral("powerMode"), powerMode },
        { QStringLiteral("readCounter"), QStringLiteral("sda.reads") },
        { QStringLiteral("identify"), QJsonObject { { QStringLiteral("model"), QStringLiteral("Sleepy") } } },
        { QStringLiteral("smart"),
            QJsonObject { { QStringLiteral("attributes"),
                QJsonArray { QJsonObject {
                    { QStringLiteral("id"), 194 }, { QStringLiteral("raw"), QString::number(temperature) } } } } } } };
}

qint64 reads(const MachineFile &machine)
{
    QFile counter(machine.directory() + QStringLiteral("/sda.reads"));
    return counter.open(QIODevice::ReadOnly) ? counter.readAll().trimmed().toLongLong() : 0;
}

// Fields 7 (S.M.A.R.T. state) and 22 (temperature) of the drive's device record.
QString stateAndTemperature(ProtocolClient &client)
{
    // "DEVINFO_OK,0,record": the record follows the second comma.
    const QString reply = client.request(QStringLiteral("DEVINFO]![0"));
    const QStringList record = reply.section(QLatin1Char(','), 2).split(QStringLiteral("~;"));
    return record.value(6) + QLatin1Char('/') + record.value(21);
}

} // namespace

TEST(StandbyProcess, RefreshLeavesASleepingDriveAloneAndReadsItAwake)
{
    MachineFile machine({ drive(QStringLiteral("active"), 36) });
    ServiceProcess service(machine.path());
    ASSERT_TRUE(service.start()) << service.output().constData();
    ASSERT_TRUE(waitForReadyGreeting(service.port()).startsWith(QStringLiteral("VER")));
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(service.port()));
    client.greeting();
    ASSERT_EQ(stateAndTemperature(client), QStringLiteral("1/36"));
    const qint64 before = reads(machine);

    machine.write({ drive(QStringLiteral("standby"), 44) });
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(client.request(QStringLiteral("REFRESH")), QStringLiteral("REFRESH_OK"));
    EXPECT_EQ(reads(machine), before) << "the sleeping drive was read";
    EXPECT_EQ(stateAndTemperature(client), QStringLiteral("2/36")) << "state 2 and the last temperature";

    machine.write({ drive(QStringLiteral("active"), 44) });
    ASSERT_EQ(client.request(QStringLiteral("REFRESH")), QStringLiteral("REFRESH_OK"));
    EXPECT_EQ(reads(machine), before + 1);
    EXPECT_EQ(stateAndTemperature(client), QStringLiteral("1/44"));
}
