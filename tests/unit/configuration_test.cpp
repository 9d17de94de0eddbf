// The configuration store: registry rules, ini lines, SET, drive and scan lines, safe rewriting.
#include "common/scramble.h"
#include "platform/registry.h"
#include "service/config/configuration.h"
#include "service/config/drive_lines.h"
#include "service/config/ini_file.h"
#include "service/config/service_switches.h"
#include "service/config/settings_lines.h"
#include "service/disk/drive_record.h"
#include "service/settings/password_placeholder.h"
#include "service/settings/service_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

namespace {

// Header line of the LocalMachine hive file; writeServiceKey appends the values after it in the
// "name"=type:value text form.
const QByteArray ServiceSection = "[System\\CurrentControlSet\\Services\\Orvex Disk Monitor Service]\n";

// Points TARNWATCH_ETC and TARNWATCH_HOME into a temporary directory, so the registry hive and the
// ini file are created there. Settings and the drive list are process-wide, so they are reset
// before and after each test, and the environment is restored in TearDown.
class ConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_savedEtc = qgetenv("TARNWATCH_ETC");
        m_savedHome = qgetenv("TARNWATCH_HOME");
        qputenv("TARNWATCH_ETC", m_dir.filePath(QStringLiteral("etc/")).toLocal8Bit());
        qputenv("TARNWATCH_HOME", m_dir.filePath(QStringLiteral("home/")).toLocal8Bit());
        setServiceSettingsDefaults();
        driveList().clear();
    }
    void TearDown() override
    {
        qputenv("TARNWATCH_ETC", m_savedEtc);
        qputenv("TARNWATCH_HOME", m_savedHome);
        // Resets to a default-constructed ServiceSettings rather than through
        // setServiceSettingsDefaults.
        serviceSettings() = ServiceSettings();
        driveList().clear();
    }

    // Rewrites the whole hive file with only the service section, so each call drops every value
    // written before; the hive's directory is created first.
    void writeServiceKey(const QByteArray &values)
    {
        const QString hive = registryHivePath(RegistryRoot::LocalMachine);
        QDir().mkpath(QFileInfo(hive).absolutePath());
        QFile file(hive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ServiceSection + values);
    }

    // Returns 0xDEAD when the key cannot be opened or, as one test relies on, when the value is
    // absent.
    quint32 registryDword(const QString &name)
    {
        RegistryKey key;
        quint32 value = 0xDEAD;
        if (key.open(RegistryRoot::LocalMachine, serviceRegistryKeyPath(), RegistryAccess::Read))
            key.readDword(name, value);
        return value;
    }

    // Writes bytes without scrambling, for tests that feed the reader lines it cannot decode.
    void writeIniRaw(const QByteArray &bytes)
    {
        QFile file(iniFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Scrambles each clear line and writes one per line, the form readConfiguration decodes.
    void writeIni(const QStringList &clearLines)
    {
        QByteArray bytes;
        for (const QString &line : clearLines)
            bytes += scrambleText(line).toLatin1() + '\n';
        writeIniRaw(bytes);
    }

    QByteArray iniBytes() const
    {
        QFile file(iniFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The scan position starts at lastSector(), which depends on sizeBytes.
    static DriveRecord driveOfSize(quint64 sizeBytes)
    {
        DriveRecord drive;
        drive.sizeBytes = sizeBytes;
        drive.scanCurrentSector = drive.lastSector();
        return drive;
    }

    QTemporaryDir m_dir;
    QByteArray m_savedEtc;
    QByteArray m_savedHome;
};

// SET parameters are separated by "~;".
QString setParameters(const QStringList &parts)
{
    return parts.join(QStringLiteral("~;"));
}

// The eighteen SET parts in order: port, SMART and free-space intervals in ms, popup, e-mail and
// event-log flags, from, to, subject, server, auth flag, user, password (index 12), SMTP port,
// warning and critical temperatures, then the two task paths.
QStringList defaultSetParts()
{
    return { QStringLiteral("5000"), QStringLiteral("1500"), QStringLiteral("2999"), QStringLiteral("0"),
        QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("from@example.org"), QStringLiteral("to@example.org"),
        QStringLiteral("Subject"), QStringLiteral("mail.example.org"), QStringLiteral("1"), QStringLiteral("user"),
        QStringLiteral("secret"), QStringLiteral("587"), QStringLiteral("150"), QStringLiteral("0"),
        QStringLiteral("warn.sh"), QStringLiteral("crit.sh") };
}

// Registry intervals are whole seconds turned into ms: 1 becomes 1000. 0x57e40 = 360000 s is
// accepted, while 360001 s and 0 fall back to the 180000 default. FreeSpacePollInterval 0x3c = 60
// s becomes 60000. A text or qword value is ignored even when its number is right, and Port takes
// dword 0x1f90 = 8080.
TEST_F(ConfigurationTest, RegistryValuesFollowTheirTypeAndRangeRules)
{
    struct Case {
        QByteArray values;
        qint32 port;
        qint64 smartMs;
        qint64 freeMs;
    };
    const Case cases[] = {
        { "\"SMARTPollInterval\"=dword:00000000\n", 5000, 180000, 300000 },
        { "\"SMARTPollInterval\"=dword:00000001\n", 5000, 1000, 300000 },
        { "\"SMARTPollInterval\"=dword:00057e40\n", 5000, 360000000, 300000 }, // 360000 s
        { "\"SMARTPollInterval\"=dword:00057e41\n", 5000, 180000, 300000 }, // 360001 s
        { "\"SMARTPollInterval\"=\"60\"\n", 5000, 180000, 300000 }, // text, not a number
        { "\"FreeSpacePollInterval\"=dword:0000003c\n", 5000, 180000, 60000 },
        { "\"FreeSpacePollInterval\"=qword:000000000000003c\n", 5000, 180000, 300000 },
        { "\"Port\"=dword:00001f90\n", 8080, 180000, 300000 },
        { "\"Port\"=qword:0000000000001f90\n", 5000, 180000, 300000 },
    };
    for (const Case &c : cases) {
        setServiceSettingsDefaults();
        writeServiceKey(c.values);
        EXPECT_EQ(readConfiguration(), 101) << c.values.constData(); // no ini file yet
        EXPECT_EQ(serviceSettings().Port, c.port) << c.values.constData();
        EXPECT_EQ(serviceSettings().SMARTPollInterval, c.smartMs) << c.values.constData();
        EXPECT_EQ(serviceSettings().FreeSpacePollInterval, c.freeMs) << c.values.constData();
    }
}

// readConfiguration returns 100 without the registry key and leaves cTemp at its default 65. Once
// the key exists it returns 0 and the ini's 70 applies.
TEST_F(ConfigurationTest, WithoutTheRegistryKeyTheIniFileIsNotRead)
{
    writeIni({ QStringLiteral("cTemp=70") });
    EXPECT_EQ(readConfiguration(), 100);
    EXPECT_EQ(serviceSettings().cTemp, 65);

    writeServiceKey("\"Port\"=dword:00001388\n");
    EXPECT_EQ(readConfiguration(), 0);
    EXPECT_EQ(serviceSettings().cTemp, 70);
}

// applySettingsLine keeps a field's value when the new one is non-numeric or out of range: cTemp
// accepts 99 but not 0 or 100, smtpPort accepts 99999 but not 100000, and popupNotify only 0 or 1.
// A line without '=' changes nothing.
TEST_F(ConfigurationTest, IniLinesApplyOnlyInRange)
{
    struct Case {
        QString line;
        std::function<QString(const ServiceSettings &)> field;
        QString expected;
    };
    auto cTemp = [](const ServiceSettings &s) { return QString::number(s.cTemp); };
    auto smtpPort = [](const ServiceSettings &s) { return QString::number(s.smtpPort); };
    auto popup = [](const ServiceSettings &s) { return QString::number(s.popupNotify); };
    auto subjectAndCTemp
        = [](const ServiceSettings &s) { return s.smtpSubj + QLatin1Char('|') + QString::number(s.cTemp); };
    const Case cases[] = {
        { QStringLiteral("cTemp=0"), cTemp, QStringLiteral("65") },
        { QStringLiteral("cTemp=99"), cTemp, QStringLiteral("99") },
        { QStringLiteral("cTemp=100"), cTemp, QStringLiteral("65") },
        { QStringLiteral("cTemp=hot"), cTemp, QStringLiteral("65") },
        { QStringLiteral("smtpPort=99999"), smtpPort, QStringLiteral("99999") },
        { QStringLiteral("smtpPort=100000"), smtpPort, QStringLiteral("25") },
        { QStringLiteral("popupNotify=0"), popup, QStringLiteral("0") },
        { QStringLiteral("popupNotify=2"), popup, QStringLiteral("1") },
        { QStringLiteral("~ERR"), cTemp, QStringLiteral("65") },
        // A text that contains another key is still that text, and only that.
        { QStringLiteral("smtpSubj=cTemp=70 reached"), subjectAndCTemp, QStringLiteral("cTemp=70 reached|65") },
    };
    for (const Case &c : cases) {
        // Each case starts from a default-constructed ServiceSettings, so the rejected cases
        // expect its defaults: cTemp 65, smtpPort 25, popupNotify 1.
        ServiceSettings settings;
        applySettingsLine(c.line, settings);
        EXPECT_EQ(c.field(settings), c.expected) << c.line.toStdString();
    }
}

// Plain text, an empty line and a malformed hex line are each skipped, the valid scrambled line
// still applies and the result stays 0; formatSettingsLines still produces 15 lines.
TEST_F(ConfigurationTest, UndecodableLinesAreSkipped)
{
    writeServiceKey("\"Port\"=dword:00001388\n");
    writeIniRaw("not scrambled at all\n\n0000000c00zz\n" + scrambleText(QStringLiteral("wTemp=44")).toLatin1() + "\n");
    EXPECT_EQ(readConfiguration(), 0);
    EXPECT_EQ(serviceSettings().wTemp, 44);
    EXPECT_EQ(formatSettingsLines(serviceSettings()).size(), 15);
}

// Seventeen parts are refused as a whole: nothing is applied, no ini file is created and no
// registry value is written.
TEST_F(ConfigurationTest, SetWithSeventeenPartsChangesAndWritesNothing)
{
    writeServiceKey("\"Port\"=dword:00001388\n");
    QStringList parts = defaultSetParts();
    parts[0] = QStringLiteral("6000");
    parts.removeLast();
    EXPECT_FALSE(parseSetCommand(setParameters(parts)));
    EXPECT_EQ(serviceSettings().Port, 5000);
    EXPECT_EQ(serviceSettings().smtpFrom, QString());
    EXPECT_FALSE(QFile::exists(iniFilePath()));
    EXPECT_EQ(registryDword(QStringLiteral("SMARTPollInterval")), 0xDEADu);
}

// A nineteenth part is ignored. parseSetCommand returns true only when the port changes: 5000 to
// 5000 gives false, 6001 gives true. Memory keeps the intervals in ms (1500, 2999) while the
// registry gets truncated seconds, 1 and 2.
TEST_F(ConfigurationTest, SetAppliesEighteenPartsAndSavesWholeSeconds)
{
    writeServiceKey("\"Port\"=dword:00001388\n");
    QStringList parts = defaultSetParts();
    parts << QStringLiteral("ignored nineteenth");
    EXPECT_FALSE(parseSetCommand(setParameters(parts))); // the port stays 5000

    const ServiceSettings &s = serviceSettings();
    EXPECT_EQ(s.SMARTPollInterval, 1500);
    EXPECT_EQ(s.FreeSpacePollInterval, 2999);
    EXPECT_FALSE(s.popupNotify);
    EXPECT_TRUE(s.emailNotify && s.logSysEvLog && s.smtpNeedAuth);
    EXPECT_EQ(s.smtpPass, QStringLiteral("secret"));
    EXPECT_EQ(s.smtpPort, 587);
    EXPECT_EQ(s.wTemp, 150); // SET checks no ranges
    EXPECT_EQ(s.cTemp, 0);
    EXPECT_EQ(s.critExtTask, QStringLiteral("crit.sh"));
    EXPECT_EQ(registryDword(QStringLiteral("SMARTPollInterval")), 1u);
    EXPECT_EQ(registryDword(QStringLiteral("FreeSpacePollInterval")), 2u);
    EXPECT_TRUE(QFile::exists(iniFilePath()));

    parts[0] = QStringLiteral("6001");
    EXPECT_TRUE(parseSetCommand(setParameters(parts)));
    EXPECT_EQ(registryDword(QStringLiteral("Port")), 6001u);
}

// A port of 0, 70000 or text, and intervals that are zero, negative, empty or text, all keep the
// previous values while the other seventeen fields still apply.
TEST_F(ConfigurationTest, SetKeepsAPortAndIntervalsTheServiceCouldNotUse)
{
    writeServiceKey("\"Port\"=dword:00001388\n");
    const struct {
        const char *port;
        const char *smartMs;
        const char *freeMs;
    } unusable[] = { { "0", "0", "-5" }, { "70000", "-1", "0" }, { "x", "abc", "" } };
    for (const auto &values : unusable) {
        QStringList parts = defaultSetParts();
        parts[0] = QString::fromLatin1(values.port);
        parts[1] = QString::fromLatin1(values.smartMs);
        parts[2] = QString::fromLatin1(values.freeMs);
        EXPECT_FALSE(parseSetCommand(setParameters(parts))) << values.port;
        EXPECT_EQ(serviceSettings().Port, 5000);
        EXPECT_EQ(serviceSettings().SMARTPollInterval, 180000);
        EXPECT_EQ(serviceSettings().FreeSpacePollInterval, 300000);
        EXPECT_EQ(serviceSettings().smtpPass, QStringLiteral("secret")) << "the other values still apply";
    }
}

// Writing without an existing key creates it, so after a reset to defaults readConfiguration
// returns 0 and finds the saved port and cTemp.
TEST_F(ConfigurationTest, SavingWithoutAKeyCreatesItSoTheNextStartReadsTheFile)
{
    serviceSettings().Port = 7001;
    serviceSettings().cTemp = 77;
    writeConfiguration();
    setServiceSettingsDefaults();
    EXPECT_EQ(readConfiguration(), 0);
    EXPECT_EQ(serviceSettings().Port, 7001);
    EXPECT_EQ(serviceSettings().cTemp, 77);
}

// The line is "scan=" with the drive index, four numeric fields, and the scan time as twelve
// digits: two-digit year, month, day, hour, minute, second. Bad ranges follow as first-last pairs
// joined by commas, but only when there are any. The never-scanned time leaves the time field
// empty after its separator.
TEST_F(ConfigurationTest, ScanLineEndsWithItsLastField)
{
    struct Case {
        QVector<SectorRange> ranges;
        QDateTime time;
        QString expected;
    };
    const QDateTime may1 = QDateTime(QDate(2024, 5, 1), QTime(13, 30, 0), Qt::LocalTime);
    const Case cases[] = {
        { {}, may1, QStringLiteral("scan=3;0;42;10;20;240501133000") },
        { { { 1024, 1151 }, { 4096, 4223 } }, may1,
            QStringLiteral("scan=3;0;42;10;20;240501133000;1024-1151,4096-4223") },
        { {}, neverScannedTime(), QStringLiteral("scan=3;0;42;10;20;") }, // 1980 has no twelve-digit form
    };
    for (const Case &c : cases) {
        DriveRecord drive;
        drive.scanPercent = 42;
        drive.scanFirstSector = 10;
        drive.scanCurrentSector = 20;
        drive.scanTime = c.time;
        drive.badRanges = c.ranges;
        EXPECT_EQ(formatScanLine(3, drive), c.expected);
    }
}

// Every setting must survive writeConfiguration and a reload unchanged, including non-ASCII text,
// text that looks like another key, the "~;" separator and a newline in the password. Drives are
// matched by position: the reloaded list has the same sizes but deliberately wrong times, so only
// the loader can restore them.
TEST_F(ConfigurationTest, EverySettingAndDriveFieldSurvivesARestart)
{
    writeServiceKey("\"Port\"=dword:00001388\n");
    ServiceSettings &s = serviceSettings();
    s.Port = 5123;
    s.SMARTPollInterval = 61000;
    s.FreeSpacePollInterval = 7000;
    s.popupNotify = false;
    s.emailNotify = true;
    s.logSysEvLog = true;
    s.smtpFrom = QStringLiteral("wächter@example.org");
    s.smtpTo = QStringLiteral("admin@example.org");
    s.smtpSubj = QStringLiteral("Störung ✓ 温度 popupNotify=0");
    s.smtpServer = QStringLiteral("mail.example.org");
    s.smtpPort = 2525;
    s.smtpNeedAuth = true;
    s.smtpUser = QStringLiteral("ö-user");
    s.smtpPass = QStringLiteral("p=ss~;word\nline two");
    s.wTemp = 48;
    s.cTemp = 59;
    s.warnExtTask = QStringLiteral("/usr/bin/warn \"disk=\"");
    s.critExtTask = QStringLiteral("/usr/bin/crit");
    const ServiceSettings saved = s;

    DriveRecord scanned = driveOfSize(500107862016);
    scanned.schedPeriod = 3;
    scanned.schedWeekday = 4;
    scanned.schedFirstSector = 7;
    scanned.schedLastSector = 976773167;
    scanned.schedDate = QDate(2024, 5, 3);
    scanned.schedTime = QTime(13, 30, 15);
    scanned.scanPercent = 42;
    scanned.scanFirstSector = 100;
    scanned.scanCurrentSector = 123455;
    scanned.scanTime = QDateTime(QDate(2024, 5, 1), QTime(12, 0, 1), Qt::LocalTime);
    scanned.badRanges = { { 1024, 1151 }, { 4096, 4223 } };
    DriveRecord neverScanned = driveOfSize(1000204886016); // 1980 scan time, no schedule time
    driveList() = { scanned, neverScanned };
    writeConfiguration();

    setServiceSettingsDefaults();
    driveList() = { driveOfSize(500107862016), driveOfSize(1000204886016) };
    for (DriveRecord &drive : driveList()) {
        drive.scanTime = QDateTime::currentDateTime(); // the loader must put back the saved values
        drive.schedDate = QDate::currentDate();
        drive.schedTime = QTime(1, 2, 3);
    }
    EXPECT_EQ(readConfiguration(), 0);
    // Settings are read first, then the drive lines are applied to the drives already in
    // driveList().
    loadDriveConfiguration();

    EXPECT_EQ(serviceSettings().Port, 5123);
    EXPECT_EQ(serviceSettings().SMARTPollInterval, 61000);
    EXPECT_EQ(serviceSettings().FreeSpacePollInterval, 7000);
    EXPECT_EQ(formatSettingsLines(serviceSettings()), formatSettingsLines(saved));

    const DriveRecord &first = driveList().at(0);
    EXPECT_EQ(formatDriveLine(0, first), formatDriveLine(0, scanned));
    EXPECT_EQ(first.schedDate, scanned.schedDate);
    EXPECT_EQ(first.schedTime, scanned.schedTime);
    EXPECT_EQ(first.scanTime, scanned.scanTime);
    EXPECT_EQ(first.badRanges, scanned.badRanges);
    EXPECT_EQ(formatScanLine(0, first), formatScanLine(0, scanned));

    const DriveRecord &second = driveList().at(1);
    EXPECT_EQ(second.scanTime, neverScannedTime());
    EXPECT_EQ(second.scanCurrentSector, neverScanned.scanCurrentSector);
    EXPECT_FALSE(second.schedTime.isValid()); // an unset time must not come back as midnight
}

// The loader ignores scan lines with fewer than six fields or an index that is negative,
// non-numeric or not below the drive count. It ignores disk lines with other than six
// '!'-separated fields or a bad index, and a scan-shaped text inside another key's value.
TEST_F(ConfigurationTest, DriveLinesOfTheWrongShapeOrForNoDriveAreIgnored)
{
    const QStringList ignored = {
        QStringLiteral("scan=0;0;50;1;2"), // five fields: nothing to read past
        QStringLiteral("scan=2;0;50;1;2;240101000000"), // index not below the drive count
        QStringLiteral("scan=-1;0;50;1;2;240101000000"),
        QStringLiteral("scan=x;0;50;1;2;240101000000"),
        QStringLiteral("disk=0!1!2!3!4"),
        QStringLiteral("disk=0!1!2!3!4!5!6"),
        QStringLiteral("disk=2!1!2!3!4!1714563015"),
        QStringLiteral("disk=-1!1!2!3!4!1714563015"),
        QStringLiteral("smtpSubj=scan=0;0;50;1;2;240101000000"),
    };
    // Two drives, so index 2 is already out of range.
    driveList() = { driveOfSize(1 << 20), driveOfSize(1 << 21) };
    const QVector<DriveRecord> before = driveList();
    writeIni(ignored);
    loadDriveConfiguration();
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_EQ(formatScanLine(i, driveList().at(i)), formatScanLine(i, before.at(i)));
        EXPECT_EQ(formatDriveLine(i, driveList().at(i)), formatDriveLine(i, before.at(i)));
    }

    // Bad-range entries are kept or dropped one by one: "5-6" and "9-10" survive, "junk" and
    // "7-8-9" are dropped, and the rest of the line still applies.
    writeIni({ QStringLiteral("scan=1;1;50;1;2;240101000000;5-6,junk,7-8-9,9-10") });
    loadDriveConfiguration();
    EXPECT_EQ(driveList().at(1).badRanges, (QVector<SectorRange> { { 5, 6 }, { 9, 10 } }));
    EXPECT_EQ(driveList().at(1).scanPercent, 50);
}

// A file-size limit 4096 bytes above the old file makes the 200000-character rewrite fail
// part-way. The previous file must still be there byte for byte, the registry and in-memory
// settings must carry the new values, and no temporary file may remain. Pointing serviceDirectory
// beneath a regular file then shows that a failed save leaves the real file untouched.
TEST_F(ConfigurationTest, AFailedRewriteLeavesThePreviousFileWhole)
{
    writeServiceKey("\"Port\"=dword:00001388\n");
    serviceSettings().smtpSubj = QStringLiteral("first");
    writeConfiguration();
    const QByteArray previous = iniBytes();
    ASSERT_FALSE(previous.isEmpty());

    // The new text no longer fits under the file-size limit, so the write fails part-way.
    serviceSettings().smtpSubj = QString(200000, QLatin1Char('x'));
    serviceSettings().SMARTPollInterval = 9000;
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = static_cast<rlim_t>(previous.size() + 4096);
    // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which terminates the process by default, so it is
    // ignored while the limited write runs; the limit and the handler are restored right after.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limited);
    writeConfiguration();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(iniBytes(), previous);
    EXPECT_EQ(registryDword(QStringLiteral("SMARTPollInterval")), 9u); // the registry part is still written
    EXPECT_EQ(serviceSettings().smtpSubj.size(), 200000); // and the settings stay in memory
    QDir home(QFileInfo(iniFilePath()).absolutePath());
    EXPECT_EQ(home.entryList(QDir::Files), QStringList { QStringLiteral("TarnwatchService.ini") }); // no leftovers

    // A service directory that cannot exist (its parent is a regular file): nothing written, no harm.
    serviceSettings().serviceDirectory = iniFilePath() + QStringLiteral("/sub/");
    writeConfiguration();
    // iniFilePath follows serviceDirectory, so reading from the impossible directory gives
    // nothing; switching back shows the old file unchanged.
    EXPECT_EQ(iniBytes(), QByteArray());
    serviceSettings().serviceDirectory = home.path() + QLatin1Char('/');
    EXPECT_EQ(iniBytes(), previous);
}

} // namespace

// The placeholder at index 12 keeps the stored password in memory and in the saved ini, where a
// fresh read from defaults still finds "secret".
TEST_F(ConfigurationTest, SetWithThePasswordPlaceholderKeepsTheStoredPassword)
{
    writeServiceKey("\"Port\"=dword:00001388\n");
    QStringList parts = defaultSetParts();
    parseSetCommand(setParameters(parts));
    ASSERT_EQ(serviceSettings().smtpPass, QStringLiteral("secret"));
    parts[12] = SmtpPasswordPlaceholder;
    parseSetCommand(setParameters(parts));
    EXPECT_EQ(serviceSettings().smtpPass, QStringLiteral("secret"));
    setServiceSettingsDefaults();
    ASSERT_EQ(readConfiguration(), 0);
    EXPECT_EQ(serviceSettings().smtpPass, QStringLiteral("secret")) << "the saved file keeps it too";
}

// Switches come from the registry key. Without values they default to metricsPort 0, all three
// flags on and an empty allow list. Empty entries of a multi-string are dropped, and 0x2382 =
// 9090. 0x10000 = 65536 is out of range for the port, and a dword of 2 or a text value is not a
// valid flag. With the key deleted, TARNWATCH_METRICS_PORT supplies the port. The switches are
// process-wide, so they are reset at the end.
TEST_F(ConfigurationTest, SwitchesAreReadWithTheirDefaultsAndRanges)
{
    writeServiceKey("\"Port\"=dword:00001388\n");
    readConfiguration(); // the switches come from the key, with or without the ini file
    EXPECT_EQ(serviceSwitches().metricsPort, 0);
    EXPECT_TRUE(serviceSwitches().skipStandby && serviceSwitches().sectorHealth && serviceSwitches().remoteControl);
    EXPECT_TRUE(serviceSwitches().allowedClients.isEmpty());

    writeServiceKey("\"MetricsPort\"=dword:00002382\n\"SkipStandby\"=dword:00000000\n\"SectorHealth\"=dword:00000000\n"
                    "\"RemoteControl\"=dword:00000000\n\"AllowedClients\"=multi:\"10.0.0.0/8\",\"\",\"::1\"\n");
    readConfiguration(); // the switches come from the key, with or without the ini file
    EXPECT_EQ(serviceSwitches().metricsPort, 9090);
    EXPECT_FALSE(serviceSwitches().skipStandby || serviceSwitches().sectorHealth || serviceSwitches().remoteControl);
    EXPECT_EQ(serviceSwitches().allowedClients, QStringList({ QStringLiteral("10.0.0.0/8"), QStringLiteral("::1") }));

    // Out of range or of another type: the default.
    writeServiceKey("\"MetricsPort\"=dword:00010000\n\"SkipStandby\"=dword:00000002\n\"RemoteControl\"=\"0\"\n");
    readConfiguration(); // the switches come from the key, with or without the ini file
    EXPECT_EQ(serviceSwitches().metricsPort, 0);
    EXPECT_TRUE(serviceSwitches().skipStandby && serviceSwitches().remoteControl);

    // A run without an installed key turns the page on through the environment.
    qputenv("TARNWATCH_METRICS_PORT", "9464");
    deleteRegistryKey(RegistryRoot::LocalMachine, serviceRegistryKeyPath());
    readConfiguration();
    qunsetenv("TARNWATCH_METRICS_PORT");
    EXPECT_EQ(serviceSwitches().metricsPort, 9464);
    serviceSwitches() = ServiceSwitches();
}
