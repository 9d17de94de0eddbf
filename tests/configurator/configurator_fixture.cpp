// The hive helpers of the configurator tests.
#include "configurator_fixture.h"

#include "configurator/service_values.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>

void writeServiceHive(const ServiceProcess &service, const QString &valueLines)
{
    // The directory is created first, because opening the file does not create missing
    // directories.
    QDir().mkpath(service.etcDirectory());
    QFile hive(service.etcDirectory() + QStringLiteral("registry.reg"));
    hive.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Truncates the file and writes a single section for the service's key, followed by the given
    // value lines as they are.
    hive.write((QLatin1Char('[') + serviceKeyPath() + QStringLiteral("]\n") + valueLines).toUtf8());
}

qint64 serviceHiveDword(const QString &name)
{
    RegistryKey key;
    quint32 value = 0;
    // A key that will not open and a value that is missing both give -1, which no 32-bit value can
    // equal in the qint64 result.
    if (!key.open(RegistryRoot::LocalMachine, serviceKeyPath(), RegistryAccess::Read) || !key.readDword(name, value))
        return -1;
    return value;
}

bool serviceOfTestRuns()
{
    // Matches only the exact "TARNWATCH_RUN=<this process's value>" entry, so services started by
    // other tests are not counted.
    const QByteArray runVariable = "TARNWATCH_RUN=" + qgetenv("TARNWATCH_RUN");
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // Processes whose command line cannot be read are skipped, as are those whose command line
        // does not mention the service program.
        if (!commandLine.open(QIODevice::ReadOnly) || !commandLine.readAll().contains("TarnwatchService"))
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(entry));
        // /proc environ separates its entries with NUL bytes, so each entry is compared whole.
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(runVariable))
            return true;
    }
    return false;
}
