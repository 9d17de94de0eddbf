// The unit that "-i" writes matches the unit the package ships, and "installed" follows its file.
#include "platform/service_unit.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The packaged template, with its path placeholder filled and its Documentation lines removed,
// must equal the text written for the same description and path with an empty third field. That
// third field is the one that becomes User= in the next test.
TEST(ServiceUnit, InstalledUnitMatchesThePackagedUnit)
{
    QFile packaged(QStringLiteral(TARNWATCH_SOURCE_DIR "/packaging/tarnwatch.service.in"));
    ASSERT_TRUE(packaged.open(QIODevice::ReadOnly));
    QString expected = QString::fromUtf8(packaged.readAll());
    expected.replace(QStringLiteral("@TARNWATCH_SERVICE_PATH@"), QStringLiteral("/usr/sbin/TarnwatchService"));
    // Only the package carries its documents.
    expected.remove(QRegularExpression(QStringLiteral("Documentation=[^\n]*\n")));
    const QString written = serviceUnitText(
        { QStringLiteral("Disk Monitoring Local Service"), QStringLiteral("/usr/sbin/TarnwatchService"), QString() });
    EXPECT_EQ(written, expected);
}

TEST(ServiceUnit, InstallAndRemoveFollowTheUnitFile)
{
    QTemporaryDir directory;
    // The variable points the unit directory at the temporary directory, and PATH is narrowed to
    // it, so no systemctl can be found and install and remove work on the file alone.
    qputenv("TARNWATCH_SYSTEMD_DIR", directory.path().toLocal8Bit());
    const QByteArray searchPath = qgetenv("PATH");
    qputenv("PATH", directory.path().toLocal8Bit()); // no systemctl
    const QString path = directory.filePath(QStringLiteral("tarnwatch.service"));
    EXPECT_EQ(serviceUnitPath(), path);
    EXPECT_FALSE(serviceUnitInstalled());
    QString error;
    ASSERT_TRUE(installServiceUnit(
        { QStringLiteral("d"), QStringLiteral("/opt/tw/TarnwatchService"), QStringLiteral("watcher") }, error));
    EXPECT_TRUE(serviceUnitInstalled());
    QFile unit(path);
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QByteArray text = unit.readAll();
    EXPECT_TRUE(text.contains("\nExecStart=/opt/tw/TarnwatchService\n"));
    EXPECT_TRUE(text.contains("\nUser=watcher\n"));
    EXPECT_TRUE(removeServiceUnit(error)) << qPrintable(error);
    EXPECT_FALSE(serviceUnitInstalled());
    // A second remove fails because the unit file is already gone.
    EXPECT_FALSE(removeServiceUnit(error));
    // Restores the environment so later tests see the real unit directory and PATH.
    qunsetenv("TARNWATCH_SYSTEMD_DIR");
    qputenv("PATH", searchPath);
}
