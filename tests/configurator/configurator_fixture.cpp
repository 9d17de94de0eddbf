// The hive helpers of the configurator tests.
#include "configurator_fixture.h"

#include "configurator/service_values.h"
#include "platform/registry.h"

#include <QFile>

void writeServiceHive(const ServiceProcess &service, const QString &valueLines)
{
    QDir().mkpath(service.etcDirectory());
    QFile hive(service.etcDirectory() + QStringLiteral("registry.reg"));
    hive.open(QIODevice::WriteOnly | QIODevice::Truncate);
    hive.write((QLatin1Char('[') + serviceKeyPath() + QStringLiteral("]\n") + valueLines).toUtf8());
}

qint64 serviceHiveDword(const QString &name)
{
    RegistryKey key;
    quint32 value = 0;
    if (!key.open(RegistryRoot::LocalMachine, serviceKeyPath(), RegistryAccess::Read) || !key.readDword(name, value))
        return -1;
    return value;
}
