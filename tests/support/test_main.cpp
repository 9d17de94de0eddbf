// Test entry: a core application so that timers, sockets and queued signals work in tests, and
// every path the service writes redirected to a temporary directory, so that a test that saves
// the configuration never touches the machine's own.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QTemporaryDir paths;
    if (!paths.isValid())
        return 1;
    qputenv("TARNWATCH_ETC", paths.filePath(QStringLiteral("etc/")).toLocal8Bit());
    qputenv("TARNWATCH_HOME", paths.filePath(QStringLiteral("home/")).toLocal8Bit());
    qputenv("TARNWATCH_RUN", paths.filePath(QStringLiteral("run/")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", paths.filePath(QStringLiteral("config")).toLocal8Bit());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
