// Reading, writing and SET of the service's configuration: registry values plus the ini file.
#include "service/config/configuration.h"

#include "platform/registry.h"
#include "service/config/drive_lines.h"
#include "service/config/ini_file.h"
#include "service/config/service_switches.h"
#include "service/config/settings_lines.h"
#include "service/disk/drive_record.h"
#include "service/scan/scan_tread.h"
#include "service/settings/password_placeholder.h"
#include "service/settings/service_settings.h"

namespace {

const QString PortValue = QStringLiteral("Port");
const QString SmartIntervalValue = QStringLiteral("SMARTPollInterval");
const QString FreeSpaceIntervalValue = QStringLiteral("FreeSpacePollInterval");

// Registry intervals are whole seconds, accepted from 1 to 360000.
void readIntervalSeconds(const RegistryKey &key, const QString &name, qint64 &milliseconds)
{
    quint32 seconds = 0;
    if (key.readDword(name, seconds) && seconds >= 1 && seconds <= 360000)
        milliseconds = static_cast<qint64>(seconds) * 1000;
}

quint32 wholeSeconds(qint64 milliseconds)
{
    return static_cast<quint32>(milliseconds / 1000);
}

} // namespace

QString serviceRegistryKeyPath()
{
    return QStringLiteral("System\\CurrentControlSet\\Services\\") + ServiceName;
}

int readConfiguration()
{
    ServiceSettings &settings = serviceSettings();
    RegistryKey key;
    const bool opened = key.open(RegistryRoot::LocalMachine, serviceRegistryKeyPath(), RegistryAccess::Read);
    readServiceSwitches(key, serviceSwitches()); // the defaults when the key is missing
    if (!opened)
        return 100;
    quint32 port = 0;
    if (key.readDword(PortValue, port))
        settings.Port = static_cast<qint32>(port);
    readIntervalSeconds(key, SmartIntervalValue, settings.SMARTPollInterval);
    readIntervalSeconds(key, FreeSpaceIntervalValue, settings.FreeSpacePollInterval);
    // "ImagePath" is not read: the service directory comes from TARNWATCH_HOME.
    key.close();

    QStringList lines;
    if (!readIniLines(lines))
        return 101;
    for (const QString &line : lines)
        applySettingsLine(line, settings);
    return 0;
}

QStringList configurationLines()
{
    collectScanProgress(); // the scan lines show running scans as far as they have come
    QStringList lines = formatSettingsLines(serviceSettings());
    const QVector<DriveRecord> &drives = driveList();
    for (int i = 0; i < drives.size(); ++i)
        lines.append(formatDriveLine(i, drives.at(i)));
    for (int i = 0; i < drives.size(); ++i)
        lines.append(formatScanLine(i, drives.at(i)));
    return lines;
}

void writeConfiguration()
{
    const ServiceSettings &settings = serviceSettings();
    RegistryKey key;
    // Opening for writing creates a missing key, so that a configuration saved by a service whose
    // key was never installed is read back at its next start.
    if (key.open(RegistryRoot::LocalMachine, serviceRegistryKeyPath(), RegistryAccess::Write)) {
        key.writeDword(PortValue, static_cast<quint32>(settings.Port));
        key.writeDword(SmartIntervalValue, wholeSeconds(settings.SMARTPollInterval));
        key.writeDword(FreeSpaceIntervalValue, wholeSeconds(settings.FreeSpacePollInterval));
        key.close();
    }
    writeIniLines(configurationLines()); // on failure the settings live on in memory
}

bool parseSetCommand(const QString &parameters)
{
    const QStringList parts = parameters.split(QStringLiteral("~;"));
    if (parts.size() < 18)
        return false;
    ServiceSettings &s = serviceSettings();
    auto flag = [&parts](int i) { return parts.at(i).toInt() != 0; };

    // A port the server cannot listen on, or an interval below one millisecond (which would
    // make the timers spin), would take the service down: such values leave the setting as it is.
    const qint32 port = parts.at(0).toInt();
    const bool portChanged = port >= 1 && port <= 65535 && port != s.Port;
    if (portChanged)
        s.Port = port;
    const qint64 smartInterval = parts.at(1).toLongLong();
    const qint64 freeSpaceInterval = parts.at(2).toLongLong();
    if (smartInterval >= 1)
        s.SMARTPollInterval = smartInterval;
    if (freeSpaceInterval >= 1)
        s.FreeSpacePollInterval = freeSpaceInterval;
    s.popupNotify = flag(3);
    s.emailNotify = flag(4);
    s.logSysEvLog = flag(5);
    s.smtpFrom = parts.at(6);
    s.smtpTo = parts.at(7);
    s.smtpSubj = parts.at(8);
    s.smtpServer = parts.at(9);
    s.smtpNeedAuth = flag(10);
    s.smtpUser = parts.at(11);
    s.smtpPass = requestedSmtpPassword(parts.at(12), s.smtpPass);
    s.smtpPort = parts.at(13).toInt();
    s.wTemp = parts.at(14).toInt();
    s.cTemp = parts.at(15).toInt();
    s.warnExtTask = parts.at(16);
    s.critExtTask = parts.at(17);
    writeConfiguration();
    return portChanged;
}

void loadDriveConfiguration()
{
    QStringList lines;
    if (!readIniLines(lines))
        return;
    QVector<DriveRecord> &drives = driveList();
    for (const QString &line : lines) {
        if (!applyDriveLine(line, drives))
            applyScanLine(line, drives);
    }
}
