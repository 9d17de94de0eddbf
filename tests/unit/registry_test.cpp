// Registry hive files: typed values, escapes, case-insensitive keys, and concurrent writers.
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The key path used by most tests; the later tests open it again in upper case and find the same
// section, so it must match only case-insensitively.
const QString ServiceKey = QStringLiteral("System\\CurrentControlSet\\Services\\Orvex Disk Monitor Service");

class RegistryTest : public ::testing::Test {
protected:
    // Points both variables at subdirectories of the temporary directory before any hive path is
    // computed. The test bodies then read and write hive files only through registryHivePath, so
    // they follow whatever these variables hold.
    void SetUp() override
    {
        // A fatal failure here stops SetUp, and gtest then skips the test body.
        ASSERT_TRUE(m_dir.isValid());
        m_savedEtc = qgetenv("TARNWATCH_ETC");
        m_savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("TARNWATCH_ETC", m_dir.filePath(QStringLiteral("etc")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toLocal8Bit());
    }
    // Puts back the values saved in SetUp. A variable that was unset comes back as an empty value.
    void TearDown() override
    {
        qputenv("TARNWATCH_ETC", m_savedEtc);
        qputenv("XDG_CONFIG_HOME", m_savedConfig);
    }

    // Computed on every call rather than cached, so it follows the environment that SetUp set.
    QString machineHive() const { return registryHivePath(RegistryRoot::LocalMachine); }

    // The hive's directory may not exist yet, so it is created first. WriteOnly truncates, so each
    // call replaces the whole hive. The ASSERT inside this void helper only returns from the
    // helper; the calling test keeps running.
    void writeMachineHive(const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(machineHive()).absolutePath());
        QFile file(machineHive());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QByteArray machineHiveText() const
    {
        QFile file(machineHive());
        // A missing or unreadable hive gives an empty array, so a contains() check on it simply
        // fails.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QByteArray m_savedEtc;
    QByteArray m_savedConfig;
};

TEST_F(RegistryTest, ReadsThePortTheServiceHarnessWrites)
{
    // The Port value 00001388 is hex for 5000, as the test expects.
    const QByteArray section = "[System\\CurrentControlSet\\Services\\Orvex Disk Monitor Service]";
    // The same hive twice: the second copy has three extra leading bytes and CRLF line ends. Both
    // must parse to the same Port.
    const QByteArray hives[] = {
        section + "\n\"Port\"=dword:00001388\n",
        "\xEF\xBB\xBF" + section + "\r\n\"Port\"=dword:00001388\r\n", // as an editor may save it
    };
    for (const QByteArray &hive : hives) {
        // Each round overwrites the previous hive, and a fresh RegistryKey opens it.
        writeMachineHive(hive);
        RegistryKey key;
        ASSERT_TRUE(key.open(RegistryRoot::LocalMachine, ServiceKey, RegistryAccess::Read));
        quint32 port = 0;
        EXPECT_TRUE(key.readDword(QStringLiteral("Port"), port));
        EXPECT_EQ(port, 5000u);
    }
}

TEST_F(RegistryTest, OpenForReadingNeedsFileAndKeyWhileOpenForWritingCreatesThem)
{
    RegistryKey key;
    // Opening for reading with no hive file fails, and it must not create the file either.
    EXPECT_FALSE(key.open(RegistryRoot::LocalMachine, ServiceKey, RegistryAccess::Read));
    EXPECT_FALSE(QFile::exists(machineHive()));

    writeMachineHive("[Other\\Key]\n\"a\"=dword:00000001\n");
    // A hive file that holds only another section still fails a read open of the missing key.
    EXPECT_FALSE(key.open(RegistryRoot::LocalMachine, ServiceKey, RegistryAccess::Read));

    // A write open adds the missing section, after which reads succeed. The existing section is
    // still found under a differently cased path.
    ASSERT_TRUE(key.open(RegistryRoot::LocalMachine, ServiceKey, RegistryAccess::Write));
    RegistryKey reader;
    EXPECT_TRUE(reader.open(RegistryRoot::LocalMachine, ServiceKey, RegistryAccess::Read));
    EXPECT_TRUE(reader.open(RegistryRoot::LocalMachine, QStringLiteral("other\\KEY"), RegistryAccess::Read));

    // A user hive in a directory that does not exist yet.
    RegistryKey user;
    // The CurrentUser hive and its directory are created by a write open alone.
    EXPECT_TRUE(user.open(RegistryRoot::CurrentUser, QStringLiteral("SOFTWARE\\Console"), RegistryAccess::Write));
    EXPECT_TRUE(QFile::exists(registryHivePath(RegistryRoot::CurrentUser)));
}

TEST_F(RegistryTest, ValuesRoundTripWithEscapesMultiStringsAndKeysOfAnyCase)
{
    // A string with backslash, quotes, CR/LF and non-ASCII characters, so each escape has to
    // survive a save and a load.
    const QString awkward = QStringLiteral("back\\slash \"quoted\"\r\nsecond line, ünïcode ✓");
    // Includes an empty element and one that holds quote-comma-quote, which a naive separator
    // split would break.
    const QStringList lines = { QStringLiteral("show_temp=2\r\n"), QString(), QStringLiteral("a\",\"b"), awkward };
    {
        RegistryKey key;
        ASSERT_TRUE(key.open(RegistryRoot::LocalMachine, ServiceKey, RegistryAccess::Write));
        // Written at 0xFFFFFFFF first, then overwritten through the name "PORT" below.
        EXPECT_TRUE(key.writeDword(QStringLiteral("Port"), 0xFFFFFFFFu));
        EXPECT_TRUE(key.writeQword(QStringLiteral("Big"), 0x0123456789ABCDEFull));
        EXPECT_TRUE(key.writeString(QStringLiteral("Text"), awkward));
        EXPECT_TRUE(key.writeString(QStringLiteral("Empty"), QString()));
        EXPECT_TRUE(key.writeMultiString(QStringLiteral("sets"), lines));
        EXPECT_TRUE(key.writeMultiString(QStringLiteral("none"), {}));
        // Matches "Port" regardless of case and replaces its value. The stored name keeps its
        // first spelling, as the text check after this block shows.
        EXPECT_TRUE(key.writeDword(QStringLiteral("PORT"), 5000)); // same value, other case
    }
    // 5000 is saved as eight hex digits, 00001388.
    EXPECT_TRUE(machineHiveText().contains("\"Port\"=dword:00001388\n"));

    RegistryKey key;
    // The section path is looked up in upper case and the value as "port", to exercise
    // case-insensitive lookup of both.
    ASSERT_TRUE(key.open(RegistryRoot::LocalMachine, ServiceKey.toUpper(), RegistryAccess::Read));
    quint32 dword = 0;
    quint64 qword = 0;
    QString text;
    QStringList multi;
    EXPECT_TRUE(key.readDword(QStringLiteral("port"), dword));
    EXPECT_EQ(dword, 5000u);
    EXPECT_TRUE(key.readQword(QStringLiteral("Big"), qword));
    EXPECT_EQ(qword, 0x0123456789ABCDEFull);
    EXPECT_TRUE(key.readString(QStringLiteral("Text"), text));
    EXPECT_EQ(text, awkward);
    // An empty string reads back as present, not as missing.
    EXPECT_TRUE(key.readString(QStringLiteral("Empty"), text));
    EXPECT_EQ(text, QString());
    EXPECT_TRUE(key.readMultiString(QStringLiteral("sets"), multi));
    EXPECT_EQ(multi, lines);
    // An empty multi-string is a real value: the read succeeds and yields an empty list.
    EXPECT_TRUE(key.readMultiString(QStringLiteral("none"), multi));
    EXPECT_TRUE(multi.isEmpty());
    // Names keep their order of first writing. The "PORT" write added no seventh name.
    EXPECT_EQ(key.valueNames(),
        (QStringList { QStringLiteral("Port"), QStringLiteral("Big"), QStringLiteral("Text"), QStringLiteral("Empty"),
            QStringLiteral("sets"), QStringLiteral("none") }));
}

TEST_F(RegistryTest, AReaderTakesOnlyAValueOfTheTypeAskedFor)
{
    // Four well-formed values of four types, then three damaged lines. Each damaged line must be
    // left out, not read as a value.
    writeMachineHive("[K]\n"
                     "\"d\"=dword:0000002a\n"
                     "\"q\"=qword:000000000000002a\n"
                     "\"s\"=\"42\"\n"
                     "\"m\"=multi:\"42\"\n"
                     "\"long\"=dword:000000001\n" // nine digits: not a value
                     "\"open\"=\"no closing quote\n" // damaged: skipped
                     "\"junk\"=\"a\" trailing\n");
    RegistryKey key;
    ASSERT_TRUE(key.open(RegistryRoot::LocalMachine, QStringLiteral("K"), RegistryAccess::Read));
    const QStringList names = { QStringLiteral("d"), QStringLiteral("q"), QStringLiteral("s"), QStringLiteral("m") };
    for (const QString &name : names) {
        quint32 dword = 0;
        quint64 qword = 0;
        QString text;
        QStringList multi;
        // Each name must be readable only through its own type's reader. The "s" value "42" must
        // not be read as a number, nor "m" as a string.
        EXPECT_EQ(key.readDword(name, dword), name == QLatin1String("d")) << name.toStdString();
        EXPECT_EQ(key.readQword(name, qword), name == QLatin1String("q")) << name.toStdString();
        EXPECT_EQ(key.readString(name, text), name == QLatin1String("s")) << name.toStdString();
        EXPECT_EQ(key.readMultiString(name, multi), name == QLatin1String("m")) << name.toStdString();
    }
    // The three damaged lines are absent from the name list too.
    EXPECT_EQ(key.valueNames(), names);
}

TEST_F(RegistryTest, WritesNeedWriteAccessAndDeletesRemove)
{
    writeMachineHive("[K]\n\"a\"=dword:00000001\n\"b\"=dword:00000002\n[L]\n");
    RegistryKey reader;
    ASSERT_TRUE(reader.open(RegistryRoot::LocalMachine, QStringLiteral("K"), RegistryAccess::Read));
    // A key opened with Read access refuses writes.
    EXPECT_FALSE(reader.writeDword(QStringLiteral("a"), 7));

    RegistryKey writer;
    ASSERT_TRUE(writer.open(RegistryRoot::LocalMachine, QStringLiteral("k"), RegistryAccess::Write));
    // Value names match regardless of case: "A" removes "a". The second delete finds nothing and
    // returns false.
    EXPECT_TRUE(writer.deleteValue(QStringLiteral("A")));
    EXPECT_FALSE(writer.deleteValue(QStringLiteral("a")));
    // The reader opened before the delete sees it, so a key's values are not fixed when it is
    // opened.
    EXPECT_EQ(reader.valueNames(), QStringList { QStringLiteral("b") });

    // Deleting a whole section reports false when the section is already gone. The neighbouring
    // section L is left in place.
    EXPECT_TRUE(deleteRegistryKey(RegistryRoot::LocalMachine, QStringLiteral("K")));
    EXPECT_FALSE(deleteRegistryKey(RegistryRoot::LocalMachine, QStringLiteral("K")));
    quint32 value = 0;
    // The reader's key was deleted under it, so its reads now fail.
    EXPECT_FALSE(reader.readDword(QStringLiteral("b"), value));
    EXPECT_TRUE(reader.open(RegistryRoot::LocalMachine, QStringLiteral("L"), RegistryAccess::Read));
}

// Two threads write disjoint names into one hive through separate key objects. All 2 × 40 = 80
// names must survive, so a write must not drop values another writer added meanwhile.
TEST_F(RegistryTest, TwoWritersOfOneHiveLoseNeitherValue)
{
    constexpr int Rounds = 40;
    auto writeMany = [](const QString &prefix) {
        RegistryKey key; // each writer its own key object, as two programs would have
        if (!key.open(RegistryRoot::LocalMachine, ServiceKey, RegistryAccess::Write))
            return;
        for (int i = 0; i < Rounds; ++i)
            key.writeDword(prefix + QString::number(i), static_cast<quint32>(i));
    };
    std::thread first(writeMany, QStringLiteral("First"));
    std::thread second(writeMany, QStringLiteral("Second"));
    first.join();
    second.join();

    RegistryKey key;
    ASSERT_TRUE(key.open(RegistryRoot::LocalMachine, ServiceKey, RegistryAccess::Read));
    // Every name from both writers must be present, not just the last rewrite's.
    EXPECT_EQ(key.valueNames().size(), 2 * Rounds);
    for (const QString &prefix : { QStringLiteral("First"), QStringLiteral("Second") }) {
        quint32 value = 0;
        EXPECT_TRUE(key.readDword(prefix + QString::number(Rounds - 1), value));
        EXPECT_EQ(value, static_cast<quint32>(Rounds - 1));
    }
}

} // namespace
