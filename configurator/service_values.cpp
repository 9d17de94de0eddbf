// The configurator's registry values: load in a chain, save as seconds, installation defaults.
#include "configurator/service_values.h"

#include "platform/registry.h"

namespace {

const QString ServiceName = QStringLiteral("Orvex Disk Monitor Service");
const QString PortValue = QStringLiteral("Port");
const QString SmartIntervalValue = QStringLiteral("SMARTPollInterval");
const QString FreeSpaceIntervalValue = QStringLiteral("FreeSpacePollInterval");
// Intervals are stored as seconds. Loading truncates, so 150 seconds reads as 2 minutes, and
// saving 2 minutes writes back 120.
constexpr quint32 SecondsPerMinute = 60;

// Writes only when no value of that name exists, comparing names case-insensitively. An existing
// value counts as success without being read or checked.
bool writeDwordWhenAbsent(RegistryKey &key, const QString &name, quint32 value)
{
    return key.valueNames().contains(name, Qt::CaseInsensitive) || key.writeDword(name, value);
}

} // namespace

QString serviceKeyPath()
{
    return QStringLiteral("System\\CurrentControlSet\\Services\\") + ServiceName;
}

// Stops at the first missing or unreadable value and returns false. Fields assigned before that
// point keep their new values.
bool loadServiceValues(ServiceValues &values)
{
    RegistryKey key;
    if (!key.open(RegistryRoot::LocalMachine, serviceKeyPath(), RegistryAccess::Read))
        return false;
    quint32 number = 0;
    if (!key.readDword(PortValue, number))
        return false;
    values.port = static_cast<int>(number);
    if (!key.readDword(SmartIntervalValue, number))
        return false;
    values.smartMinutes = static_cast<int>(number / SecondsPerMinute);
    if (!key.readDword(FreeSpaceIntervalValue, number))
        return false;
    values.freeSpaceMinutes = static_cast<int>(number / SecondsPerMinute);
    return true;
}

bool saveServiceValues(const ServiceValues &values)
{
    RegistryKey key;
    if (!key.open(RegistryRoot::LocalMachine, serviceKeyPath(), RegistryAccess::Write))
        return false;
    // All three writes are attempted even when an earlier one fails, and their results are
    // combined at the end.
    const bool port = key.writeDword(PortValue, static_cast<quint32>(values.port));
    // For example, 3 minutes is stored as 180.
    const bool smart = key.writeDword(SmartIntervalValue, static_cast<quint32>(values.smartMinutes) * SecondsPerMinute);
    const bool freeSpace
        = key.writeDword(FreeSpaceIntervalValue, static_cast<quint32>(values.freeSpaceMinutes) * SecondsPerMinute);
    return port && smart && freeSpace;
}

bool writeInstallationValues()
{
    RegistryKey key;
    if (!key.open(RegistryRoot::LocalMachine, serviceKeyPath(), RegistryAccess::Write))
        return false;
    // Each later line calls the write before `&& ok`, so one failure does not skip the remaining
    // values, and any failure makes the result false.
    bool ok = writeDwordWhenAbsent(key, PortValue, 5000);
    ok = writeDwordWhenAbsent(key, SmartIntervalValue, 180) && ok;
    ok = writeDwordWhenAbsent(key, FreeSpaceIntervalValue, 300) && ok;
    ok = writeDwordWhenAbsent(key, QStringLiteral("Type"), 16) && ok;
    ok = writeDwordWhenAbsent(key, QStringLiteral("ErrorControl"), 0) && ok;
    // "Description" is a string value, so its presence is checked here directly instead of through
    // writeDwordWhenAbsent.
    if (!key.valueNames().contains(QStringLiteral("Description"), Qt::CaseInsensitive))
        ok = key.writeString(
                 QStringLiteral("Description"), QStringLiteral("Orvex Disk Monitor S.M.A.R.T. monitoring service"))
            && ok;
    return ok;
}
