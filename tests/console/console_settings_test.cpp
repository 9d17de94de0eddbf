// The console's settings in the user hive, the start-at-log-on entry, the language files and
// the single instance.
#include "console/console_test_support.h"
#include "console/core/console_settings.h"
#include "console/core/single_instance.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Reads the whole file as UTF-8; a file that cannot be opened reads as an empty string, so a later
// `contains` check fails instead of the test crashing.
QString textOf(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Stores the "sets" value in either of the two shapes the loader must accept: one plain string
// with the lines joined end to end, or a multi-string. Returns false when the key cannot be opened
// for writing.
bool writeSets(const QStringList &strings, bool plainString = false)
{
    RegistryKey key;
    if (!key.open(RegistryRoot::CurrentUser, QLatin1String(ConsoleRegistryKey), RegistryAccess::Write))
        return false;
    return plainString ? key.writeString(QStringLiteral("sets"), strings.join(QString()))
                       : key.writeMultiString(QStringLiteral("sets"), strings);
}

} // namespace

// Each test has its own XDG_CONFIG_HOME, so its user hive and autostart folder are fresh.
class ConsoleSettings : public HostTableTest {
protected:
    // The base class empties the host table first. XDG_CONFIG_HOME is then pointed at this test's
    // folder before the defaults are set, so nothing is read from or written to the real
    // configuration.
    void SetUp() override
    {
        HostTableTest::SetUp();
        m_previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        setDefaultPreferences();
    }
    // Restores the saved XDG_CONFIG_HOME and the default preferences, so later tests see neither
    // this test's folder nor its settings.
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", m_previous);
        setDefaultPreferences();
        HostTableTest::TearDown();
    }

    // Removed with the fixture, together with the user hive and autostart entry made under it.
    QTemporaryDir m_config;
    QByteArray m_previous;
};

TEST_F(ConsoleSettings, SaveAndLoadRoundTripInTheStoredFormat)
{
    consolePreferences.show_temp = 3;
    consolePreferences.temp_celsius = 1;
    consolePreferences.id_host_tray = 2;
    consolePreferences.id_device_tray = 1;
    consolePreferences.StyleType = 4;
    consolePreferences.LanguageType = 1;
    consolePreferences.color_N = 0;
    consolePreferences.color_W = 16;
    consolePreferences.color_C = 3;
    consolePreferences.startup = 1;
    // Only the address is set, so kind, poll interval, port and flag are defaults, stored as 1,
    // 60000, 5000 and 1.
    HostRecord local;
    local.address = QHostAddress(QStringLiteral("127.0.0.1"));
    addHost(std::move(local));
    HostRecord named;
    named.kind = HostByName;
    // The "%1" checks that a name is stored as written and not used as a format argument.
    named.hostName = QStringLiteral("file-server%1");
    named.pollInterval = 120000;
    named.port = 5100;
    named.monitoring = false;
    addHost(std::move(named));
    HostRecord byAddress;
    byAddress.kind = HostByAddress;
    byAddress.address = QHostAddress(QStringLiteral("192.168.10.20"));
    byAddress.pollInterval = 30000;
    addHost(std::move(byAddress));
    ASSERT_TRUE(saveSettings());
    ASSERT_TRUE(savePosition(QRect(40, 50, 1024, 700)));

    RegistryKey key;
    ASSERT_TRUE(key.open(RegistryRoot::CurrentUser, QLatin1String(ConsoleRegistryKey), RegistryAccess::Read));
    QStringList sets;
    ASSERT_TRUE(key.readMultiString(QStringLiteral("sets"), sets));
    // The whole settings text is one string with CRLF after every line, the last included.
    EXPECT_EQ(sets,
        QStringList(
            QStringLiteral("show_temp=3\r\ntemp_celsius=1\r\nid_host_tray=2\r\nid_device_tray=1\r\nStyleType=4\r\n"
                           "LanguageType=1\r\ncolor_N=0\r\ncolor_W=16\r\ncolor_C=3\r\nstartup=1\r\n"
                           "host=1]![2130706433]![60000]![5000]![1\r\n"
                           "host=2]![file-server%1]![120000]![5100]![0\r\n"
                           "host=3]![3232238100]![30000]![5000]![1\r\n")));
    QString pos;
    ASSERT_TRUE(key.readString(QStringLiteral("pos"), pos));
    // The position is stored as x,y,width,height.
    EXPECT_EQ(pos, QStringLiteral("40,50,1024,700"));

    // Defaults and an empty table before loading, so every value checked below comes from the
    // store and not from what the test set.
    setDefaultPreferences();
    clearHostTable();
    ASSERT_TRUE(loadSettings());
    EXPECT_EQ(consolePreferences.show_temp, 3);
    EXPECT_EQ(consolePreferences.temp_celsius, 1);
    EXPECT_EQ(consolePreferences.id_host_tray, 2);
    EXPECT_EQ(consolePreferences.id_device_tray, 1);
    EXPECT_EQ(consolePreferences.StyleType, 4);
    EXPECT_EQ(consolePreferences.LanguageType, 1);
    EXPECT_EQ(consolePreferences.color_N, 0);
    EXPECT_EQ(consolePreferences.color_W, 16);
    EXPECT_EQ(consolePreferences.color_C, 3);
    EXPECT_EQ(consolePreferences.startup, 1);
    EXPECT_EQ(consoleWindowGeometry, QRect(40, 50, 1024, 700));
    ASSERT_EQ(hostTable.size(), 3u);
    EXPECT_EQ(hostTable[0].kind, HostThisComputer);
    EXPECT_EQ(hostTable[0].address, QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(hostTable[1].kind, HostByName);
    EXPECT_EQ(hostTable[1].hostName, QStringLiteral("file-server%1"));
    EXPECT_EQ(hostTable[1].pollInterval, 120000);
    EXPECT_EQ(hostTable[1].port, 5100);
    EXPECT_FALSE(hostTable[1].monitoring);
    EXPECT_EQ(hostTable[2].address, QHostAddress(QStringLiteral("192.168.10.20")));
    // Fields that are not stored take fixed values on load. Each host gets a client whose index is
    // its row in the table.
    for (size_t i = 0; i < hostTable.size(); ++i) {
        ASSERT_TRUE(hostTable[i].client);
        EXPECT_EQ(hostTable[i].client->hostIndex(), static_cast<int>(i));
        EXPECT_EQ(hostTable[i].smartInterval, 60000);
        EXPECT_EQ(hostTable[i].freeSpaceInterval, 120000);
        EXPECT_EQ(hostTable[i].warnTemp, 55);
        EXPECT_EQ(hostTable[i].critTemp, 65);
        EXPECT_FALSE(hostTable[i].lastExchangeOk);
    }
}

// Bad values fall back to defaults: color_W 17 or -1 gives 12, show_temp 4 or a word gives 2,
// LanguageType 2 and id_host_tray -1 give 0, while StyleType 9 and id_device_tray 12 are kept. An
// unknown key changes nothing.
TEST_F(ConsoleSettings, EdgeCasesOfTheSettingsText)
{
    // One settings line and a check that must hold after that line alone is applied.
    struct Case {
        const char *line;
        std::function<bool()> holds;
    };
    const std::vector<Case> cases {
        { "temp_celsius=1", [] { return consolePreferences.temp_celsius == 1; } },
        { "temp_celsius=0", [] { return consolePreferences.temp_celsius == 0; } },
        { "color_W=17", [] { return consolePreferences.color_W == 12; } },
        { "color_W=-1", [] { return consolePreferences.color_W == 12; } },
        { "show_temp=4", [] { return consolePreferences.show_temp == 2; } },
        { "show_temp=three", [] { return consolePreferences.show_temp == 2; } },
        { "StyleType=9", [] { return consolePreferences.StyleType == 9; } },
        { "LanguageType=2", [] { return consolePreferences.LanguageType == 0; } },
        { "id_host_tray=-1", [] { return consolePreferences.id_host_tray == 0; } },
        { "id_device_tray=12", [] { return consolePreferences.id_device_tray == 12; } },
        { "unknown=5", [] { return consolePreferences.show_temp == 2 && hostTable.empty(); } },
        { "host=3]![2130706433]![60000]![5000]![1",
            [] {
                return hostTable.size() == 1 && hostTable[0].kind == HostByAddress
                    && hostTable[0].address == QHostAddress(QStringLiteral("127.0.0.1")) && hostTable[0].port == 5000
                    && hostTable[0].pollInterval == 60000 && hostTable[0].monitoring;
            } },
        { "host=3]![2130706433]![60000]![5000", [] { return hostTable.empty(); } },
        { "host=3]![2130706433]![60000]![5000]![1]![x", [] { return hostTable.empty(); } },
        { "host=3]![4294967296]![60000]![5000]![1", [] { return hostTable.empty(); } },
        { "host=3]![4294967295]![60000]![5000]![1",
            [] {
                return hostTable.size() == 1 && hostTable[0].address == QHostAddress(QStringLiteral("255.255.255.255"));
            } },
        { "host=3]![localhost]![60000]![5000]![1", [] { return hostTable.empty(); } },
        { "host=2]![]![60000]![5000]![1", [] { return hostTable.empty(); } },
        { "host=2]![nas]![60000]![0]![1", [] { return hostTable.empty(); } },
        { "host=2]![nas]![60000]![65536]![1", [] { return hostTable.empty(); } },
        { "host=2]![nas]![0]![5000]![1", [] { return hostTable.empty(); } },
        { "host=2]![nas]![60000]![5000]![0",
            [] {
                return hostTable.size() == 1 && hostTable[0].hostName == QStringLiteral("nas")
                    && !hostTable[0].monitoring;
            } },
        { "host=9]![0]![60000]![5000]![7",
            [] {
                return hostTable.size() == 1 && hostTable[0].kind == HostThisComputer
                    && hostTable[0].address == QHostAddress(QStringLiteral("127.0.0.1")) && hostTable[0].monitoring;
            } },
    };
    // SCOPED_TRACE names the line in any failure. Resetting before each case keeps one case's
    // values out of the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        setDefaultPreferences();
        clearHostTable();
        // CRLF is appended because stored lines end that way.
        applySettingsText(QString::fromLatin1(c.line) + QStringLiteral("\r\n"));
        EXPECT_TRUE(c.holds());
    }
}

// Missing key: the load still succeeds, with show_temp 2, geometry 10,10,900,600 and no hosts.
TEST_F(ConsoleSettings, StoredValueShapesAndMissingValues)
{
    // No key yet: defaults, no host, and the key exists for the later save.
    ASSERT_TRUE(loadSettings());
    EXPECT_EQ(consolePreferences.show_temp, 2);
    EXPECT_EQ(consoleWindowGeometry, QRect(10, 10, 900, 600));
    EXPECT_TRUE(hostTable.empty());
    RegistryKey key;
    EXPECT_TRUE(key.open(RegistryRoot::CurrentUser, QLatin1String(ConsoleRegistryKey), RegistryAccess::Read));

    // A plain string value, and a multi-string of one line per string.
    ASSERT_TRUE(writeSets({ QStringLiteral("show_temp=1\r\nhost=2]![nas]![60000]![5000]![1\r\n") }, true));
    ASSERT_TRUE(loadSettings());
    EXPECT_EQ(consolePreferences.show_temp, 1);
    EXPECT_EQ(hostTable.size(), 1u);
    // Emptied so the count checked next is only what the following load adds.
    clearHostTable();
    // One line per string, without CRLF, must parse like the joined text.
    ASSERT_TRUE(writeSets({ QStringLiteral("show_temp=3"), QStringLiteral("host=2]![nas]![60000]![5000]![1") }));
    ASSERT_TRUE(loadSettings());
    EXPECT_EQ(consolePreferences.show_temp, 3);
    EXPECT_EQ(hostTable.size(), 1u);

    // Closed before the loop, which writes through its own key.
    key.close();
    // A position without exactly four numbers leaves the geometry.
    for (const QString &pos : { QStringLiteral("1,2,3"), QStringLiteral("1,2,3,4,5"), QStringLiteral("1,2,x,4"),
             QStringLiteral("1,2,0,4") }) {
        SCOPED_TRACE(pos.toStdString());
        setDefaultPreferences();
        RegistryKey writer;
        ASSERT_TRUE(writer.open(RegistryRoot::CurrentUser, QLatin1String(ConsoleRegistryKey), RegistryAccess::Write));
        ASSERT_TRUE(writer.writeString(QStringLiteral("pos"), pos));
        clearHostTable();
        ASSERT_TRUE(loadSettings());
        EXPECT_EQ(consoleWindowGeometry, QRect(10, 10, 900, 600));
    }
}

// The entry lives in the autostart folder under XDG_CONFIG_HOME. A result of 0 means success, and
// the program is started with the argument "hide".
TEST_F(ConsoleSettings, StartAtLogOnWritesAndRemovesTheAutostartEntry)
{
    const QString entry = m_config.filePath(QStringLiteral("autostart/TarnwatchAdmin.desktop"));
    EXPECT_EQ(autostartEntryPath(), entry);
    ASSERT_EQ(registerStartAtLogOn(true, QStringLiteral("/opt/tarnwatch/bin/TarnwatchAdmin")), 0);
    const QString text = textOf(entry);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=/opt/tarnwatch/bin/TarnwatchAdmin hide\n"))) << text.toStdString();

    // A path with a space and a percent sign is quoted and escaped.
    ASSERT_EQ(registerStartAtLogOn(true, QStringLiteral("/home/ann/My Apps/100%/TarnwatchAdmin")), 0);
    EXPECT_TRUE(textOf(entry).contains(QStringLiteral("\nExec=\"/home/ann/My Apps/100%%/TarnwatchAdmin\" hide\n")))
        << textOf(entry).toStdString();

    // Removing an entry that is already gone also returns 0.
    ASSERT_EQ(registerStartAtLogOn(false, QString()), 0);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(registerStartAtLogOn(false, QString()), 0);

    // The entry's place taken by a folder: it cannot be written.
    ASSERT_TRUE(QDir().mkpath(entry));
    EXPECT_EQ(registerStartAtLogOn(true, QStringLiteral("/usr/bin/TarnwatchAdmin")), 102);
    ASSERT_TRUE(QDir(entry).removeRecursively());
    // The autostart folder's place taken by a file: it cannot be made.
    ASSERT_TRUE(QDir(m_config.filePath(QStringLiteral("autostart"))).removeRecursively());
    QFile blocker(m_config.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(registerStartAtLogOn(true, QStringLiteral("/usr/bin/TarnwatchAdmin")), 101);
}

// With 106 lines the load fails and leaves the texts as they were, as it does for a missing file.
// With 107 lines and a leading byte order mark the mark is dropped and the UTF-8 degree sign
// survives.
TEST_F(ConsoleSettings, LanguageFilesNeedAtLeast107LinesAndMayStartWithAByteOrderMark)
{
    QTemporaryDir directory;
    // Writes `lines` lines "Line i °" with an optional byte order mark. The file is closed when
    // the QFile is destroyed at return, before the path is used.
    auto write = [&directory](const QString &name, int lines, bool bom) {
        QFile file(directory.filePath(name));
        file.open(QIODevice::WriteOnly);
        if (bom)
            file.write("\xEF\xBB\xBF");
        for (int i = 0; i < lines; ++i)
            file.write(QStringLiteral("Line %1 °\n").arg(i).toUtf8());
        return file.fileName();
    };
    languageTexts = QStringList { QStringLiteral("kept") };
    EXPECT_FALSE(loadLanguageFile(write(QStringLiteral("short"), 106, false)));
    EXPECT_EQ(languageTexts, QStringList { QStringLiteral("kept") });
    EXPECT_FALSE(loadLanguageFile(directory.filePath(QStringLiteral("missing"))));
    ASSERT_TRUE(loadLanguageFile(write(QStringLiteral("bom"), 107, true)));
    ASSERT_EQ(languageTexts.size(), 107);
    EXPECT_EQ(languageTexts.first(), QStringLiteral("Line 0 °"));
    EXPECT_EQ(languageTexts.last(), QStringLiteral("Line 106 °"));
}

// The process id keeps the name apart from other runs. The second instance fails to claim it and
// makes the first emit showRequested exactly once within 5 seconds. The default server name
// carries a fixed prefix followed by a per-user part.
TEST_F(ConsoleSettings, SecondConsoleAsksTheFirstToShowItself)
{
    const QString name = QStringLiteral("tw-console-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(name);
    ASSERT_TRUE(first.claim());
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    SingleInstance second(name);
    EXPECT_FALSE(second.claim());
    ASSERT_TRUE(shown.wait(5000));
    EXPECT_EQ(shown.size(), 1);
    // The default name is per user.
    EXPECT_TRUE(SingleInstance().serverName().startsWith(QStringLiteral("TarnwatchAdmin-")));
}
