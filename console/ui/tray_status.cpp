// The status evaluation: tray status, read-out temperature, tooltip and balloon text.
#include "console/ui/tray_status.h"

#include "console/core/smart_tcp_timer.h"

namespace {

// A host whose client reports this error code is not listed as disconnected, even when its last
// exchange failed.
const int cancelledCode = 10; // an exchange the console itself cancelled
// A one-host disk summary longer than this many characters leaves the default tooltip in place.
const int toolTipLimit = 64; // longer disk summaries do not fit a tooltip

QString hostAddressText(const HostRecord &host)
{
    // A null address yields an empty string, and the disconnected line then shows the host name
    // instead.
    return host.address.isNull() ? QString() : host.address.toString();
}

// The one-host disk summary: "HD%1 %2°%4 %3%" per disk with a temperature, one per line.
QString diskSummary(const HostRecord &host, bool fahrenheit)
{
    // Example: disk 0 at 40 °C with 98% health gives "HD0 40°C 98%". Each arg() fills the lowest
    // remaining placeholder, so %4 gets the unit letter. Disks without a temperature are skipped
    // but keep their index, so the numbering can have gaps.
    QString summary;
    for (int i = 0; i < host.disks.size(); ++i) {
        const DiskInfo &disk = host.disks[i];
        if (!disk.temperaturePresent)
            continue;
        summary += QStringLiteral("HD%1 %2°%4 %3%\n")
                       .arg(i)
                       .arg(temperatureInUnit(disk.temperature, fahrenheit))
                       .arg(disk.healthPercent)
                       .arg(temperatureUnitLetter(fahrenheit));
    }
    // Drops the final newline. On an empty summary it does nothing.
    summary.chop(1);
    return summary;
}

} // namespace

ClientState clientStateOf(const HostRecord &host)
{
    ClientState state;
    // A host without a client keeps the defaults: not busy, error code 0.
    if (host.client) {
        state.busy = host.client->busy();
        state.lastError = host.client->lastError();
    }
    return state;
}

int temperatureInUnit(int celsius, bool fahrenheit)
{
    // Example: 37 °C gives 37 * 9 = 333, then 333 / 5 = 66, then 66 + 32 = 98. For -1 °C, -9 / 5
    // truncates to -1, giving 31.
    return fahrenheit ? celsius * 9 / 5 + 32 : celsius;
}

QString temperatureUnitLetter(bool fahrenheit)
{
    return fahrenheit ? QStringLiteral("F") : QStringLiteral("C");
}

TrayState evaluateTrayState(
    const std::vector<HostRecord> &hosts, const ConsolePreferences &preferences, const ClientStateReader &clientState)
{
    TrayState state;
    // A temp_celsius value of 1 selects Fahrenheit.
    const bool fahrenheit = preferences.temp_celsius == 1;
    for (int index = 0; index < static_cast<int>(hosts.size()); ++index) {
        const HostRecord &host = hosts[index];
        if (!host.monitoring)
            continue;
        // The tray host is chosen by its position in the host vector.
        const bool trayHost = index == preferences.id_host_tray;
        const ClientState client = clientState(host);
        const QString address = hostAddressText(host);
        // A failed exchange counts only when no exchange is in progress and the console did not
        // cancel it. Such a host goes straight to ALARM. Its disk read-out and hostStatus are not
        // looked at. Its balloon line is added regardless of popupNotify.
        if (!host.lastExchangeOk && !client.busy && client.lastError != cancelledCode) {
            state.trayStatus = 3;
            if (!trayHost)
                state.trayTemperature = -1;
            state.popupText
                += QStringLiteral("Computer (%1) Disconnected\n").arg(address.isEmpty() ? host.hostName : address);
            continue;
        }
        // The read-out comes only from the tray host, only when show_temp is 3, and only for a
        // device index inside its disk list. A disk without a temperature leaves the earlier
        // value.
        if (trayHost && preferences.show_temp == 3 && preferences.id_device_tray >= 0
            && preferences.id_device_tray < host.disks.size()) {
            const DiskInfo &disk = host.disks[preferences.id_device_tray];
            if (disk.temperaturePresent)
                state.trayTemperature = temperatureInUnit(disk.temperature, fahrenheit);
        }
        if (host.hostStatus == 2) {
            // qMax keeps an ALARM already found, so a WARNING never lowers the status.
            state.trayStatus = qMax(state.trayStatus, 2);
            if (!trayHost)
                state.trayTemperature = -1;
            if (host.popupNotify)
                state.popupText += QStringLiteral("Computer (%1) WARNING\n").arg(address);
        } else if (host.hostStatus == 3) {
            state.trayStatus = 3;
            if (!trayHost)
                state.trayTemperature = -1;
            if (host.popupNotify)
                state.popupText += QStringLiteral("Computer (%1) ALARM\n").arg(address);
        }
    }
    // The count includes hosts that are not monitored. The summary is built from the first host
    // whether or not it is monitored.
    if (hosts.size() == 1) {
        // An empty summary (no disk with a temperature) keeps the status text.
        const QString summary = diskSummary(hosts.front(), fahrenheit);
        if (!summary.isEmpty() && summary.size() <= toolTipLimit)
            state.trayToolTip = summary;
    }
    // Replaces any disk summary, so the summary stays only while the status is OK.
    if (state.trayStatus == 2)
        state.trayToolTip = QStringLiteral("WARNING");
    else if (state.trayStatus == 3)
        state.trayToolTip = QStringLiteral("ALARM");
    // Drops the newline after the last balloon line. An empty text stays empty.
    state.popupText.chop(1);
    return state;
}

QString trayPixmapPath(int trayStatus, bool anyDiskWithAttributes)
{
    if (trayStatus == 2)
        return QStringLiteral(":/new/prefix1/images/secure_at.png");
    if (trayStatus == 3)
        return QStringLiteral(":/new/prefix1/images/secure_red.png");
    // Status 1, or any value other than 2 or 3, picks between the OK and no-data pictures.
    return anyDiskWithAttributes ? QStringLiteral(":/new/prefix1/images/secure_apply.png")
                                 : QStringLiteral(":/new/prefix1/images/secure_help.png");
}

bool anyDiskWithAttributes(const std::vector<HostRecord> &hosts)
{
    for (const HostRecord &host : hosts) {
        for (const DiskInfo &disk : host.disks) {
            // Returns at the first disk with attributes. An empty host list gives false.
            if (disk.attributeCount > 0)
                return true;
        }
    }
    return false;
}

int trayColourIndex(int trayStatus, const ConsolePreferences &preferences)
{
    // The preference values are returned without a range check. The shown colourOfIndex turns
    // values outside 0 to 16 into black.
    if (trayStatus == 2)
        return preferences.color_W;
    if (trayStatus == 3)
        return preferences.color_C;
    return preferences.color_N;
}
