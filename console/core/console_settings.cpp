// The console's preferences and host list in the user hive, the language texts and the start
// at log-on.
#include "console/core/console_settings.h"

#include "console/core/host_record.h"
#include "platform/autostart_entry.h"
#include "platform/registry.h"

#include <QFile>
#include <QTextStream>
#include <climits>

// Key path in the current-user hive used by loadSettings, saveSettings and savePosition. All three
// open it with write access, so reading and writing use the same open call.
const char ConsoleRegistryKey[] = "SOFTWARE\\Kelmar Technologies Inc\\Orvex Hard Disk Monitor";
// applyKeyLine writes into these fields through the member pointers in Keys, and
// formatSettingsText reads them back in the same order.
ConsolePreferences consolePreferences;
// Same rectangle that setDefaultPreferences restores. loadSettings replaces it only with a "pos"
// value of four integers with positive width and height.
QRect consoleWindowGeometry(10, 10, 900, 600);
// Lines of the last language file that passed the line-count check. A failed load leaves the
// previous lines in place.
QStringList languageTexts;

namespace {

// "sets" holds the whole settings text. "pos" holds the window rectangle as "x,y,width,height".
const QString SetsValue = QStringLiteral("sets");
const QString PosValue = QStringLiteral("pos");
// Prefix that sends a settings line to applyHostLine instead of applyKeyLine.
const QString HostKey = QStringLiteral("host=");
// Separator between the five fields of a host line. hostLine writes it and applyHostLine splits on
// it, so both must use exactly this string.
const QString MessageSeparator = QStringLiteral("]![");
// Name passed to every autostart call, so writing, removing and locating the entry all refer to
// the same entry.
const QString AutostartName = QStringLiteral("TarnwatchAdmin");
// A shorter file is refused, so once any file has loaded, lookups by line number below this count
// find a line.
constexpr int MinimumLanguageLines = 107;

// One key of the settings text with the range it accepts on reading.
struct SettingsKey {
    // Prefix including the '='. applyKeyLine matches it with startsWith and stops at the first
    // entry that matches.
    const char *text;
    // The ConsolePreferences member this key reads and writes. This lets one table drive parsing,
    // formatting and settingsKeys.
    int ConsolePreferences::*field;
    // Inclusive bounds. A parsed value outside them is dropped and the current value stays.
    int minimum;
    int maximum;
};

// The order of this table is the order of the key lines in formatSettingsText and settingsKeys.
const SettingsKey Keys[] = {
    { "show_temp=", &ConsolePreferences::show_temp, 0, 3 },
    { "temp_celsius=", &ConsolePreferences::temp_celsius, 0, 1 },
    { "id_host_tray=", &ConsolePreferences::id_host_tray, 0, INT_MAX },
    { "id_device_tray=", &ConsolePreferences::id_device_tray, 0, INT_MAX },
    { "StyleType=", &ConsolePreferences::StyleType, 0, 9 },
    { "LanguageType=", &ConsolePreferences::LanguageType, 0, 1 },
    { "color_N=", &ConsolePreferences::color_N, 0, 16 },
    { "color_W=", &ConsolePreferences::color_W, 0, 16 },
    { "color_C=", &ConsolePreferences::color_C, 0, 16 },
    { "startup=", &ConsolePreferences::startup, 0, 1 },
};

// Returns true whenever the line starts with a known key, even if its value is refused. For
// example, "StyleType=12" matches, but 12 > 9, so StyleType keeps its value and true is still
// returned.
bool applyKeyLine(const QString &line)
{
    for (const SettingsKey &key : Keys) {
        const QLatin1String text(key.text);
        if (!line.startsWith(text))
            continue;
        bool ok = false;
        // The whole remainder must parse as an integer, so "show_temp=2x" leaves show_temp
        // unchanged.
        const int value = line.midRef(text.size()).toInt(&ok);
        if (ok && value >= key.minimum && value <= key.maximum)
            consolePreferences.*key.field = value;
        return true;
    }
    return false;
}

// A host line "host=kind]![address or name]![poll ms]![port]![monitoring". Lines that could
// not be polled (a name or address that is none, a port or interval out of range) are dropped.
void applyHostLine(const QString &line)
{
    const QStringList f = line.mid(HostKey.size()).split(MessageSeparator);
    if (f.size() != 5)
        return;
    bool pollOk = false;
    bool portOk = false;
    bool monitoringOk = false;
    const int pollInterval = f.at(2).toInt(&pollOk);
    const uint port = f.at(3).toUInt(&portOk);
    const int monitoring = f.at(4).toInt(&monitoringOk);
    // The poll interval must be positive and the port must be 1 to 65535. The monitoring field
    // only has to parse; any nonzero value means on.
    if (!pollOk || pollInterval <= 0 || !portOk || port == 0 || port > 65535 || !monitoringOk)
        return;
    HostRecord host;
    const QString &kind = f.at(0);
    // Kind "2" keeps field 1 as the host name, untrimmed, but refuses a name made only of blanks.
    if (kind == QLatin1String("2")) {
        if (f.at(1).trimmed().isEmpty())
            return;
        host.kind = HostByName;
        host.hostName = f.at(1);
    } else if (kind == QLatin1String("3")) {
        bool ok = false;
        // Kind "3" reads field 1 as one unsigned number, as hostLine writes it. For example,
        // 3232235777 fits in 32 bits and is accepted, while 4294967296 does not and the line is
        // dropped.
        const qulonglong number = f.at(1).toULongLong(&ok);
        if (!ok || number > 0xFFFFFFFFULL)
            return; // not an IPv4 address: the line is not loaded
        host.kind = HostByAddress;
        host.address = QHostAddress(static_cast<quint32>(number));
    } else {
        // Any other kind, including non-numeric text, becomes this computer at the loopback
        // address, whatever field 1 holds.
        host.kind = HostThisComputer;
        host.address = QHostAddress(QStringLiteral("127.0.0.1"));
    }
    host.pollInterval = pollInterval;
    host.port = static_cast<quint16>(port);
    host.servicePort = static_cast<int>(port);
    host.monitoring = monitoring != 0;
    addHost(std::move(host));
}

QString hostLine(const HostRecord &host)
{
    QString where;
    if (host.kind == HostByName) {
        where = host.hostName;
    } else if (host.kind == HostByAddress) {
        bool isV4 = false;
        where = QString::number(host.address.toIPv4Address(&isV4));
    } else {
        where = QString::number(QHostAddress(QHostAddress::LocalHost).toIPv4Address());
    }
    // Any kind other than by-name or by-address is written as HostThisComputer, so it reloads as
    // this computer.
    const int kind = host.kind == HostByName || host.kind == HostByAddress ? host.kind : HostThisComputer;
    // One pass, so a "%" in a computer name is kept as it is.
    return QStringLiteral("host=%1]![%2]![%3]![%4]![%5\r\n")
        .arg(QString::number(kind), where, QString::number(host.pollInterval), QString::number(host.port),
            QString::number(host.monitoring ? 1 : 0));
}

} // namespace

void setDefaultPreferences()
{
    // Only the preferences and the window rectangle are reset. The host table and the language
    // texts are left as they are.
    consolePreferences = ConsolePreferences();
    consoleWindowGeometry = QRect(10, 10, 900, 600);
}

QStringList settingsKeys()
{
    QStringList keys;
    for (const SettingsKey &key : Keys)
        keys << QLatin1String(key.text);
    return keys;
}

QString formatSettingsText()
{
    QString text;
    // Each key line is "key=value" followed by CR LF. With the defaults, the first line is
    // "show_temp=2".
    for (const SettingsKey &key : Keys)
        text += QStringLiteral("%1%2\r\n").arg(QLatin1String(key.text)).arg(consolePreferences.*key.field);
    // Host lines follow all the key lines, in host-table order.
    for (const HostRecord &host : hostTable)
        text += hostLine(host);
    return text;
}

void applySettingsText(const QString &text)
{
    // Lines break only at CR LF. A lone CR or LF inside a piece is deleted rather than treated as
    // a break.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (QString line : lines) {
        line.remove(QLatin1Char('\n'));
        line.remove(QLatin1Char('\r'));
        // Lines that match neither "host=" nor any key, such as empty ones, change nothing.
        if (line.startsWith(HostKey))
            applyHostLine(line);
        else
            applyKeyLine(line);
    }
}

bool loadSettings()
{
    RegistryKey key;
    // The result is false only when the key cannot be opened. Missing or malformed values still
    // return true and keep the current values.
    if (!key.open(RegistryRoot::CurrentUser, QLatin1String(ConsoleRegistryKey), RegistryAccess::Write))
        return false;
    QStringList strings;
    QString single;
    // The multi-string form is tried first, and a plain string value is read only when that fails.
    if (key.readMultiString(SetsValue, strings)) {
        // A multi-string of several strings holds one line per string.
        applySettingsText(strings.join(QStringLiteral("\r\n")));
    } else if (key.readString(SetsValue, single)) {
        applySettingsText(single);
    }
    QString pos;
    if (key.readString(PosValue, pos)) {
        // The format is the one savePosition writes. For example, "10,10,900,600" yields the
        // default rectangle.
        const QStringList f = pos.split(QLatin1Char(','));
        if (f.size() == 4) {
            bool ok[4] = {};
            const QRect geometry(
                f.at(0).toInt(&ok[0]), f.at(1).toInt(&ok[1]), f.at(2).toInt(&ok[2]), f.at(3).toInt(&ok[3]));
            if (ok[0] && ok[1] && ok[2] && ok[3] && geometry.width() > 0 && geometry.height() > 0)
                consoleWindowGeometry = geometry;
        }
    }
    return true;
}

bool saveSettings()
{
    RegistryKey key;
    // The whole text, preferences and hosts together, is stored as the single element of a
    // multi-string value.
    return key.open(RegistryRoot::CurrentUser, QLatin1String(ConsoleRegistryKey), RegistryAccess::Write)
        && key.writeMultiString(SetsValue, { formatSettingsText() });
}

bool savePosition(const QRect &geometry)
{
    RegistryKey key;
    // Only the rectangle is written; saveSettings never writes "pos".
    return key.open(RegistryRoot::CurrentUser, QLatin1String(ConsoleRegistryKey), RegistryAccess::Write)
        && key.writeString(PosValue,
            QStringLiteral("%1,%2,%3,%4")
                .arg(geometry.x())
                .arg(geometry.y())
                .arg(geometry.width())
                .arg(geometry.height()));
}

QString autostartEntryPath()
{
    return autostartEntryFile(AutostartName);
}

int registerStartAtLogOn(bool enable, const QString &programPath)
{
    if (!enable)
        return removeAutostartEntry(AutostartName);
    // The entry starts programPath with the single argument "hide". The status code is returned
    // unchanged.
    return writeAutostartEntry(
        AutostartName, QStringLiteral("Orvex Hard Disk Monitor"), programPath, { QStringLiteral("hide") });
}

bool loadLanguageFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QTextStream stream(&file);
    // UTF-8 is assumed unless a byte-order mark selects another Unicode encoding.
    stream.setCodec("UTF-8");
    stream.setAutoDetectUnicode(true); // skips a byte-order mark
    QStringList lines;
    while (!stream.atEnd())
        lines << stream.readLine();
    // The count is checked before assignment, so a short file never replaces the current texts.
    if (lines.size() < MinimumLanguageLines)
        return false;
    languageTexts = lines;
    return true;
}

bool loadLanguage(int index)
{
    // Index 1 loads the Russian resource file; every other index loads the English one.
    return loadLanguageFile(index == 1 ? QStringLiteral(":/new/prefix1/images/headers.ru")
                                       : QStringLiteral(":/new/prefix1/images/headers.en"));
}
