// What the client asks, in which order, and how each reply lands in the host table, against a
// scripted stand-in of the service.
#include "common/date_time12.h"
#include "console/console_test_support.h"
#include "console/core/exchange_errors.h"
#include "console/core/reply_parsers.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

namespace {

SMART_Tcp_Timer *hostOn(quint16 port, int kind = HostByAddress)
{
    HostRecord host;
    host.kind = kind;
    host.address = QHostAddress(QStringLiteral("127.0.0.1"));
    host.port = port;
    host.servicePort = port;
    // addHost returns the new row's index. The client belongs to that table row and is held
    // through a smart pointer, so the raw pointer returned here is only good while the row exists;
    // the last test shows removeHost destroying it.
    SMART_Tcp_Timer *client = hostTable[static_cast<size_t>(addHost(std::move(host)))].client.get();
    client->setTimeouts(5000, 5000);
    client->setDetectingRetryMs(10);
    return client;
}

// Relies on the host under test being the first one added to the table. The empty-drive test calls
// clearHostTable on each pass to keep that true.
HostRecord &firstHost()
{
    return hostTable.at(0);
}

// Cuts each request line down to its leading word, the text before the first "]![". For example,
// "GSTATD]![from]![to" becomes "GSTATD". A line with no separator, such as "DIS", comes back
// whole.
QStringList words(const QStringList &requests)
{
    QStringList result;
    for (const QString &request : requests)
        result << request.section(QStringLiteral("]!["), 0, 0);
    return result;
}

// One history sample as the service encodes it.
QString encodedSample(const QDateTime &time, int drive, int temperature)
{
    // Each of the eight values is shifted up by 33 and stored as one character. For example,
    // 2024-05-01 08:15:30 with drive 0 and temperature 41 starts with 24+33=57, '9', and ends with
    // 41+33=74, 'J'.
    const int values[8] = { time.date().year() - 2000, time.date().month(), time.date().day(), time.time().hour(),
        time.time().minute(), time.time().second(), drive, temperature };
    QString text;
    for (int value : values)
        text += QChar(value + 33);
    return text;
}

} // namespace

class ClientReplies : public HostTableTest { };

// The first poll of a fresh host asks for the device, volume and SMART lists, the scan schedule,
// the history and the scan status, in that order, and ends with DIS.
TEST_F(ClientReplies, FirstPollAsksForEverythingAndThe30DayHistory)
{
    ScriptedService service;
    SMART_Tcp_Timer *client = hostOn(service.port());
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    ASSERT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();
    EXPECT_EQ(words(service.requests),
        QStringList({ "ALLDEVINFO", "ALLVOLINFO", "ALLSMARTINFO", "GETSCANSCHED", "GSTATD", "GSTATSCAN", "DIS" }));
    // The history request carries three "]!["-separated fields: the word, then "from", then "to".
    const QStringList history = service.requests.at(4).split(QStringLiteral("]!["));
    ASSERT_EQ(history.size(), 3);
    // "from" is midnight 30 days before the poll's date. A poll on day D asks from D−30 at
    // 00:00:00.
    EXPECT_EQ(history.at(1), formatDateTime12(QDateTime(before.date().addDays(-30), QTime(0, 0))));
    // "to" is the moment of the poll, allowed 5 seconds of slack for the exchange itself.
    EXPECT_LE(qAbs(parseDateTime12(history.at(2)).secsTo(before)), 5);

    // The greeting's fields.
    const HostRecord &host = firstHost();
    EXPECT_EQ(host.serviceVersion, QStringLiteral("5.0.5"));
    EXPECT_EQ(host.smartInterval, 180000);
    EXPECT_EQ(host.freeSpaceInterval, 300000);
    EXPECT_EQ(host.computerName, QStringLiteral("fakehost"));
    // The status follows the greeting's argument. The DETECTING test switches to fakeGreeting(2)
    // and expects 2.
    EXPECT_EQ(host.hostStatus, 1);
    EXPECT_TRUE(host.popupNotify);
    EXPECT_FALSE(host.emailNotify);
    EXPECT_TRUE(host.logSysEvLog);
    EXPECT_EQ(host.smtpFrom, QStringLiteral("from@example.org"));
    EXPECT_EQ(host.smtpTo, QStringLiteral("to@example.org"));
    EXPECT_EQ(host.smtpSubj, QStringLiteral("Disk alert"));
    EXPECT_EQ(host.smtpServer, QStringLiteral("smtp.example.org"));
    EXPECT_EQ(host.smtpPort, 587);
    EXPECT_TRUE(host.smtpNeedAuth);
    EXPECT_EQ(host.smtpUser, QStringLiteral("mailer"));
    EXPECT_EQ(host.smtpPass, QStringLiteral("secret"));
    EXPECT_EQ(host.warnTemp, 50);
    EXPECT_EQ(host.critTemp, 60);
    EXPECT_EQ(host.warnTask, QStringLiteral("warn.sh"));
    EXPECT_EQ(host.critTask, QStringLiteral("alarm.sh"));
    // Every request the poll queued has been sent and answered by the time the exchange completes.
    EXPECT_TRUE(host.commandQueue.isEmpty());
    EXPECT_GE(client->exchangeDurationMs(), 0);
    // The exchange's start and end stamps are recorded, and the start never comes after the end.
    EXPECT_LE(client->exchangeStart(), client->exchangeEnd());
}

TEST_F(ClientReplies, HistoryIsAskedOnlyWhileItIsEmptyAndAgainAfterReset)
{
    ScriptedService service;
    // The sample is dated today, which puts it inside the 30-day window the poll asks for.
    const QDateTime sampleTime = QDateTime(QDate::currentDate(), QTime(8, 15, 30));
    // Drive 0 at 41 degrees is the single sample the GSTATD reply carries.
    service.reply(QStringLiteral("GSTATD"), { QStringLiteral("STATD]![") + encodedSample(sampleTime, 0, 41) });
    SMART_Tcp_Timer *client = hostOn(service.port());
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    ASSERT_EQ(firstHost().tempHistory.size(), 1);
    EXPECT_EQ(firstHost().tempHistory.at(0).time, sampleTime);
    EXPECT_EQ(firstHost().tempHistory.at(0).temperature, 41);

    // The second poll leaves GSTATD out because tempHistory is no longer empty. The history keeps
    // its single sample and is not appended to.
    service.requests.clear();
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    EXPECT_FALSE(words(service.requests).contains(QStringLiteral("GSTATD")));
    EXPECT_EQ(firstHost().tempHistory.size(), 1);

    // A reset clears both histories, so it asks again; the line after RESET is asked once.
    service.requests.clear();
    // Seeded here only so that the reset can be seen clearing it.
    firstHost().rangeHistory.append({ sampleTime, 0, 40 });
    ASSERT_EQ(runExchange(client, [client] { client->reset_Host(); }), 1);
    ASSERT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();
    // tempHistory ends with 1 sample, not 2. The scripted GSTATD reply still returns the same
    // single sample, so the history must have been emptied before it was refilled.
    EXPECT_EQ(words(service.requests),
        QStringList(
            { "RESET", "ALLDEVINFO", "ALLVOLINFO", "ALLSMARTINFO", "GETSCANSCHED", "GSTATD", "GSTATSCAN", "DIS" }));
    EXPECT_TRUE(firstHost().rangeHistory.isEmpty());
    EXPECT_EQ(firstHost().tempHistory.size(), 1);
}

TEST_F(ClientReplies, ServiceWithoutDrivesIsAnEmptyListNotAnError)
{
    // A payload of "0" and an empty payload must both mean "no drives".
    for (const QString &payload : { QStringLiteral("0"), QString() }) {
        SCOPED_TRACE(payload.toStdString());
        // Each pass starts from an empty table, so firstHost is this pass's host. The service
        // object is destroyed at the end of each pass.
        clearHostTable();
        ScriptedService service;
        service.reply(QStringLiteral("ALLDEVINFO"), { QStringLiteral("ALLDEVINFO_OK]![") + payload });
        SMART_Tcp_Timer *client = hostOn(service.port());
        // A stale disk is added first, so that an empty list afterwards proves the reply replaced
        // the list rather than leaving it untouched.
        firstHost().disks.append(DiskInfo());
        ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
        EXPECT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();
        EXPECT_TRUE(firstHost().disks.isEmpty());
        // With no drives, the client skips the volume, SMART, schedule, history and scan requests
        // and goes straight to DIS.
        EXPECT_EQ(words(service.requests), QStringList({ "ALLDEVINFO", "DIS" }));
    }
}

// The service greets with DETECTING until the timer swaps in a full greeting after 100 ms. The
// client has to reconnect until it gets the full one.
TEST_F(ClientReplies, DetectingGreetingWaitsForTheFullGreeting)
{
    ScriptedService service;
    service.greeting = QStringLiteral("DETECTING");
    SMART_Tcp_Timer *client = hostOn(service.port());
    // The service is the timer's context object, so the lambda cannot run once the service is
    // gone.
    QTimer::singleShot(100, &service, [&service] { service.greeting = fakeGreeting(2); });
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    EXPECT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();
    // At least two connections: one or more that got DETECTING, then the one that got the full
    // greeting.
    EXPECT_GE(service.connections, 2);
    EXPECT_EQ(firstHost().computerName, QStringLiteral("fakehost"));
    EXPECT_EQ(firstHost().hostStatus, 2);
    EXPECT_EQ(words(service.requests),
        QStringList({ "ALLDEVINFO", "ALLVOLINFO", "ALLSMARTINFO", "GETSCANSCHED", "GSTATD", "GSTATSCAN", "DIS" }));
}

TEST_F(ClientReplies, DetectingReplyAsksTheSameRequestAgain)
{
    ScriptedService service;
    // Two DETECTING answers and then the real one. The client asks ALLVOLINFO three times and
    // keeps the rest of the sequence unchanged.
    service.reply(QStringLiteral("ALLVOLINFO"),
        { QStringLiteral("DETECTING"), QStringLiteral("DETECTING"), QStringLiteral("ALLVOLINFO_OK]![") });
    SMART_Tcp_Timer *client = hostOn(service.port());
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    EXPECT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();
    EXPECT_EQ(words(service.requests),
        QStringList({ "ALLDEVINFO", "ALLVOLINFO", "ALLVOLINFO", "ALLVOLINFO", "ALLSMARTINFO", "GETSCANSCHED", "GSTATD",
            "GSTATSCAN", "DIS" }));
}

TEST_F(ClientReplies, RecordsLandInTheirDisks)
{
    ScriptedService service;
    // Device records are separated by "]~[". The expectations below tie the second record's 3 and
    // 61 to healthStatus and temperature.
    service.reply(QStringLiteral("ALLDEVINFO"),
        { QStringLiteral("ALLDEVINFO_OK]![") + fakeDeviceRecord(QStringLiteral("First"), 1, 35) + "]~["
            + fakeDeviceRecord(QStringLiteral("Second"), 3, 61) });
    // SMART records are separated by "]~[" and their ten fields by "~;". The fields are: disk
    // position, id, flags, advisory, performance, reserved, value, raw, worst, threshold. The
    // positions are 1, 1, 0 and 4. There are only two disks, so the record for position 4 is
    // dropped.
    service.reply(QStringLiteral("ALLSMARTINFO"),
        { QStringLiteral("ALLSMARTINFO_OK]![1~;5~;51~;1~;0~;0~;98~;12~;97~;36]~[1~;194~;34~;1~;0~;0~;61~;"
                         "61~;40~;0]~[0~;9~;50~;1~;1~;7~;99~;1200~;99~;0]~[4~;5~;1~;1~;1~;1~;1~;1~;1~;1") });
    // Both volume records lead with disk position 1, so both go to the second disk. The second
    // record has an empty label and a total of 2^64−1, the largest quint64, which must parse
    // without overflowing.
    service.reply(QStringLiteral("ALLVOLINFO"),
        { QStringLiteral("ALLVOLINFO_OK]![1~;/~;root~;ext4~;ABCD-0123~;1000~;"
                         "400]~[1~;/home~;~;xfs~;1111-2222~;18446744073709551615~;0") });
    // Scan records are separated by "|" and their fields by ";". The fields are: disk, state,
    // percent, first sector, current sector, a yymmddhhmmss time, and an optional comma-separated
    // list of first-last bad ranges. The record for disk 7 names no existing disk.
    service.reply(QStringLiteral("GSTATSCAN"),
        { QStringLiteral("STATSCAN]![0;0;100;0;976773167;240501133000|1;1;42;0;123455;240501120000;1024-"
                         "1151,4096-4223|7;1;1;1;1;240501120000") });
    // Schedule records are separated by "]![". Their fields are: disk, period, weekday, a yymmdd
    // date (empty for none) and an hhmmss time.
    service.reply(
        QStringLiteral("GETSCANSCHED"), { QStringLiteral("SCANSCHED]![0~;2~;0~;~;033000]![1~;3~;4~;240615~;224500") });
    SMART_Tcp_Timer *client = hostOn(service.port());
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    ASSERT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();
    const QVector<DiskInfo> &disks = firstHost().disks;
    ASSERT_EQ(disks.size(), 2);

    const DiskInfo &second = disks.at(1);
    EXPECT_EQ(second.model, QStringLiteral("Second"));
    EXPECT_EQ(second.serial, QStringLiteral("SER-Second"));
    EXPECT_EQ(second.firmware, QStringLiteral("FW1"));
    // The geometry checked below multiplies out to exactly this size: 1938021 × 16 × 63 × 512 =
    // 1000204886016.
    EXPECT_EQ(second.sizeBytes, 1000204886016ULL);
    EXPECT_EQ(second.ataMajor, 8);
    EXPECT_EQ(second.ataVersionText, QStringLiteral("ATA8-ACS"));
    EXPECT_EQ(second.smartState, 1);
    EXPECT_EQ(second.cylinders, 1938021);
    EXPECT_EQ(second.tracksPerCylinder, 16u);
    EXPECT_EQ(second.sectorsPerTrack, 63u);
    EXPECT_EQ(second.bytesPerSector, 512u);
    EXPECT_EQ(second.offlineStatus, 130);
    EXPECT_EQ(second.offlineCapability, 91);
    EXPECT_EQ(second.smartCapability, 3);
    EXPECT_EQ(second.attributeCount, 2);
    EXPECT_EQ(second.volumeCount, 1);
    EXPECT_TRUE(second.powerOnUnitFinal);
    EXPECT_EQ(second.powerOnUnit, 1);
    EXPECT_EQ(second.powerOnRaw, 1200);
    EXPECT_EQ(second.powerOnRawAtRead, 1200);
    EXPECT_TRUE(second.temperaturePresent);
    EXPECT_EQ(second.temperature, 61);
    EXPECT_EQ(second.healthStatus, 3);
    EXPECT_EQ(second.healthPercent, 97);
    EXPECT_TRUE(second.monitored);

    // Attributes: the disk position selects the disk, unknown positions are skipped, and the
    // health attributes never count as advisory.
    ASSERT_EQ(second.attributes.size(), 2);
    // Maps to the first SMART record: id 5, flags 51, advisory 1, value 98, raw 12, worst 97,
    // threshold 36.
    const SmartAttribute &reallocated = second.attributes.at(0);
    EXPECT_EQ(reallocated.id, 5);
    EXPECT_EQ(reallocated.flags, 51);
    EXPECT_EQ(reallocated.advisory, 1);
    EXPECT_EQ(reallocated.value, 98);
    EXPECT_EQ(reallocated.raw, 12);
    EXPECT_EQ(reallocated.worst, 97);
    EXPECT_EQ(reallocated.threshold, 36);
    // Disk 0 receives only the id 9 record. Its fifth and sixth fields, 1 and 7, land in
    // performance and reserved.
    ASSERT_EQ(disks.at(0).attributes.size(), 1);
    EXPECT_EQ(disks.at(0).attributes.at(0).performance, 1);
    EXPECT_EQ(disks.at(0).attributes.at(0).reserved, 7);

    ASSERT_EQ(second.volumes.size(), 2);
    // position is the volume's index in its disk's list. It is not the leading disk field of the
    // record.
    EXPECT_EQ(second.volumes.at(1).position, 1);
    EXPECT_EQ(second.volumes.at(1).root, QStringLiteral("/home"));
    EXPECT_TRUE(second.volumes.at(1).label.isEmpty());
    EXPECT_EQ(second.volumes.at(1).totalBytes, 18446744073709551615ULL);
    // No volume record named disk 0.
    EXPECT_TRUE(disks.at(0).volumes.isEmpty());

    EXPECT_EQ(disks.at(0).scanState, 0);
    EXPECT_EQ(disks.at(0).scanPercent, 100);
    EXPECT_EQ(disks.at(0).scanCurrentSector, 976773167);
    // "240501133000" reads as yymmddhhmmss, giving 2024-05-01 13:30:00.
    EXPECT_EQ(disks.at(0).scanTime, QDateTime(QDate(2024, 5, 1), QTime(13, 30, 0)));
    EXPECT_TRUE(disks.at(0).badRanges.isEmpty());
    EXPECT_EQ(second.scanState, 1);
    EXPECT_EQ(second.scanPercent, 42);
    // "1024-1151,4096-4223" gives two ranges. The second runs from 4096 to 4223.
    ASSERT_EQ(second.badRanges.size(), 2);
    EXPECT_EQ(second.badRanges.at(1).first, 4096);
    EXPECT_EQ(second.badRanges.at(1).last, 4223);

    EXPECT_EQ(disks.at(0).schedPeriod, 2);
    // An empty date field leaves the date invalid, while the time 033000 still gives 03:30.
    EXPECT_FALSE(disks.at(0).schedDate.isValid());
    EXPECT_EQ(disks.at(0).schedTime, QTime(3, 30, 0));
    EXPECT_EQ(second.schedPeriod, 3);
    EXPECT_EQ(second.schedWeekday, 4);
    EXPECT_EQ(second.schedDate, QDate(2024, 6, 15));
    EXPECT_EQ(second.schedTime, QTime(22, 45, 0));
}

TEST_F(ClientReplies, HistorySamplesDecodeAndAShortRestIsIgnored)
{
    const QDateTime late(QDate(2031, 12, 31), QTime(23, 59, 59));
    QVector<TempSample> samples;
    // A temperature above 94 crosses the wire as a character above 127.
    decodeTempSamples(
        encodedSample(late, 3, 120) + encodedSample(late.addDays(-1), 0, 0) + QStringLiteral("!!!"), samples);
    // Samples come out in the order they were sent. The year 2031 is sent as 31+33=64.
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(samples.at(0).time, late);
    EXPECT_EQ(samples.at(0).drive, 3);
    EXPECT_EQ(samples.at(0).temperature, 120);
    EXPECT_EQ(samples.at(1).temperature, 0);
    // An impossible date (month 13) is left out.
    samples.clear();
    // This is exactly eight characters, one whole sample, yet nothing is added for it.
    decodeTempSamples(QStringLiteral("8.\"!!!!S"), samples);
    EXPECT_TRUE(samples.isEmpty());
}

TEST_F(ClientReplies, RequestLinesOfTheCommandOperations)
{
    ScriptedService service;
    service.reply(QStringLiteral("STARTSCAN"), { QStringLiteral("STARTEDSCAN]![1") });
    service.reply(QStringLiteral("STOPSCAN"), { QStringLiteral("STOPEDSCAN]![1") });
    // Schedules disk 0 for 261224, which the last check reads back as 2026-12-24.
    service.reply(QStringLiteral("SETSCANSCHED"), { QStringLiteral("SCANSCHED]![0~;1~;0~;261224~;231500") });
    SMART_Tcp_Timer *client = hostOn(service.port());
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    HostRecord &host = firstHost();
    // These values differ from the greeting's, which shows that SET sends the table's current
    // values.
    host.servicePort = 5001;
    host.smartInterval = 200000;
    host.freeSpaceInterval = 400000;
    host.popupNotify = false;
    host.emailNotify = true;
    host.smtpNeedAuth = false;
    // A "%1" in the password is sent exactly as typed.
    host.smtpPass = QStringLiteral("p%1ss");
    const QDateTime from(QDate(2026, 11, 1), QTime(0, 0));
    const QDateTime to(QDate(2026, 11, 30), QTime(23, 59, 59));
    // Each case pairs an operation with the exact request lines the service must receive, in
    // order.
    const std::vector<std::pair<std::function<void()>, QStringList>> cases {
        { [client] { client->setNewSettings_Host(); },
            { "SET]![5001~;200000~;400000~;0~;1~;1~;from@example.org~;to@example.org~;Disk alert~;smtp.example.org~;0~;"
              "mailer~;p%1ss~;587~;50~;60~;warn.sh~;alarm.sh",
                "DIS" } },
        { [&] { client->getStatRange(from, to); }, { "GSTATR]![261101000000]![261130235959", "DIS" } },
        { [client] { client->setScanScheduler(0, 1, 0, QDate(2026, 12, 24), QTime(23, 15, 0)); },
            { "SETSCANSCHED]![0~;1~;0~;261224~;231500", "GSTATSCAN", "DIS" } },
        { [client] { client->startScanDisk(1, 262144, 0, 1953525167); },
            { "STARTSCAN]![1]![262144]![0]![1953525167", "GSTATSCAN", "DIS" } },
        { [client] { client->stopScanDisk(1); }, { "STOPSCAN]![1", "GSTATSCAN", "DIS" } },
    };
    // The three scan operations are each followed by GSTATSCAN before DIS.
    for (const auto &command : cases) {
        SCOPED_TRACE(command.second.first().toStdString());
        service.requests.clear();
        ASSERT_EQ(runExchange(client, command.first), 1);
        EXPECT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();
        EXPECT_EQ(service.requests, command.second);
    }
    // The SCANSCHED answer to SETSCANSCHED was applied to disk 0.
    EXPECT_EQ(host.disks.at(0).schedDate, QDate(2026, 12, 24));
}

TEST_F(ClientReplies, SettingsWithASeparatorAreNeverSent)
{
    ScriptedService service;
    SMART_Tcp_Timer *client = hostOn(service.port());
    // "~;" is the field separator inside SET, so a subject containing it would shift every field
    // after it.
    firstHost().smtpSubj = QStringLiteral("disk~;alert");
    ASSERT_EQ(runExchange(client, [client] { client->setNewSettings_Host(); }), 1);
    // The rejection is reported as ExchangeBadAnswer with the bad-command-list text, even though
    // nothing was exchanged.
    EXPECT_EQ(client->lastError(), ExchangeBadAnswer);
    EXPECT_EQ(client->lastErrorText(), badCommandListText());
    // Waits 50 ms so that a request sent late would still have been recorded before the check.
    QTest::qWait(50);
    EXPECT_TRUE(service.requests.isEmpty());
}

TEST_F(ClientReplies, SmtpTestReportsItsResultInsteadOfACompletedPoll)
{
    ScriptedService service;
    service.reply(QStringLiteral("SMTPTEST"), { QStringLiteral("SMTPTEST_OK]![Message sent.") });
    SMART_Tcp_Timer *client = hostOn(service.port());
    // A poll first, so the computer name "fakehost" that the test message quotes is known.
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    QSignalSpy smtp(client, &SMART_Tcp_Timer::smtpTestCompleted);
    service.requests.clear();
    QSignalSpy completed(client, &SMART_Tcp_Timer::getSMART_Info_completed);
    client->sendSmtpTest(QStringLiteral("a~;b~;c~;d~;25~;0~;u~;p"));
    // No completion signal comes for an SMTP test, so this waits on busy() instead.
    ASSERT_TRUE(QTest::qWaitFor([client] { return !client->busy(); }, 5000));
    EXPECT_TRUE(completed.isEmpty());
    ASSERT_EQ(smtp.size(), 1);
    // The reply text after "SMTPTEST_OK]![" arrives as the signal's second argument.
    EXPECT_EQ(smtp.at(0).at(1).toString(), QStringLiteral("Message sent."));
    EXPECT_FALSE(client->busy());
    EXPECT_EQ(service.requests,
        QStringList({ "SMTPTEST]![a~;b~;c~;d~;25~;0~;u~;p~;Test message from computer: 127.0.0.1 (fakehost)", "DIS" }));
    // The next poll reports its completion again.
    EXPECT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
}

TEST_F(ClientReplies, HostByNameIsLookedUpAndTakesThePeerAddress)
{
    ScriptedService service;
    HostRecord record;
    record.kind = HostByName;
    record.hostName = QStringLiteral("localhost");
    record.port = service.port();
    SMART_Tcp_Timer *client = hostTable[static_cast<size_t>(addHost(std::move(record)))].client.get();
    // A by-name host has no address until the lookup during the exchange.
    EXPECT_TRUE(firstHost().address.isNull());
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    EXPECT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();
    EXPECT_EQ(firstHost().address, QHostAddress(QStringLiteral("127.0.0.1")));
}

TEST_F(ClientReplies, IdleTimerReportsSettingsUpdatedOnceTheExchangeIsOver)
{
    ScriptedService service;
    SMART_Tcp_Timer *client = hostOn(service.port());
    QSignalSpy updated(client, &SMART_Tcp_Timer::settingsUpdated);
    QSignalSpy completed(client, &SMART_Tcp_Timer::getSMART_Info_completed);
    // Starts the exchange without waiting for it. The idle timer then has to hold settingsUpdated
    // back until the exchange has completed.
    client->setNewSettings_Host();
    client->startIdleTimer(5);
    ASSERT_TRUE(updated.wait(5000));
    EXPECT_EQ(completed.size(), 1);
    // The signal's argument is the host index, which is 0 here.
    EXPECT_EQ(updated.at(0).at(0).toInt(), 0);
    // A further 50 ms confirms that the idle timer reports only once.
    QTest::qWait(50);
    EXPECT_EQ(updated.size(), 1);
}

TEST_F(ClientReplies, PollTimerStartsExchangesAndRemovingAHostRenumbersTheRest)
{
    ScriptedService service;
    hostOn(service.port());
    SMART_Tcp_Timer *second = hostOn(service.port());
    QSignalSpy completed(second, &SMART_Tcp_Timer::getSMART_Info_completed);
    // Removing row 0 renumbers the remaining client from 1 to 0.
    removeHost(0);
    EXPECT_EQ(second->hostIndex(), 0);
    second->startPollTimer(20);
    ASSERT_TRUE(completed.wait(5000));
    // The completion the poll timer triggers carries the new index.
    EXPECT_EQ(completed.at(0).at(0).toInt(), 0);
    EXPECT_EQ(second->lastError(), 0);
    // Stopped so that no exchange outlives the test's service.
    second->stopPollTimer();
}

TEST_F(ClientReplies, HostRemovedFromItsOwnCompletionSignal)
{
    ScriptedService service;
    // An ERR answer to the first request. The completion signal still fires, because the test
    // depends on the handler running.
    service.reply(QStringLiteral("ALLDEVINFO"), { QStringLiteral("ERR") });
    SMART_Tcp_Timer *client = hostOn(service.port());
    hostOn(service.port());
    QPointer<SMART_Tcp_Timer> watched(client);
    // The handler removes the host while the client is still emitting its own signal.
    QObject::connect(client, &SMART_Tcp_Timer::getSMART_Info_completed, [](int host) { removeHost(host); });
    client->getSMART_Info();
    // Waits until the client object has actually been destroyed, not merely removed from the
    // table.
    ASSERT_TRUE(QTest::qWaitFor([&watched] { return watched.isNull(); }, 5000));
    ASSERT_EQ(hostTable.size(), 1u);
    // The other host moves down to row 0 and its index follows.
    EXPECT_EQ(hostTable[0].client->hostIndex(), 0);
}
