// The console's overall state for the tray: status, read-out temperature, tooltip and balloon,
// worked out from the host table alone so it is tested without widgets.
#pragma once

#include "console/core/console_settings.h"
#include "console/core/host_record.h"

#include <QString>
#include <functional>
#include <vector>

// What the tray shows after a status evaluation.
struct TrayState {
    int trayStatus = 1; // 1 OK, 2 WARNING, 3 ALARM
    int trayTemperature = -1; // in the chosen unit; -1 for none
    QString trayToolTip = QStringLiteral("Everything is OK");
    QString popupText; // balloon text; empty for none
};

// What the evaluation needs of a host's client.
struct ClientState {
    bool busy = false;
    int lastError = 0;
};
using ClientStateReader = std::function<ClientState(const HostRecord &)>;

// The state of a host's client (not busy, code 0 when it has none).
ClientState clientStateOf(const HostRecord &host);

// A temperature in the chosen unit: Celsius unchanged, Fahrenheit as C x 9 / 5 + 32 in whole
// numbers, the division truncating towards zero.
int temperatureInUnit(int celsius, bool fahrenheit);
// "C" or "F".
QString temperatureUnitLetter(bool fahrenheit);

// The status evaluation over every monitored host.
TrayState evaluateTrayState(const std::vector<HostRecord> &hosts, const ConsolePreferences &preferences,
    const ClientStateReader &clientState = clientStateOf);

// The tray picture when no temperature is drawn: the OK picture once any disk of any host has
// attributes, otherwise the no-data picture; the WARNING and ALARM pictures by status.
QString trayPixmapPath(int trayStatus, bool anyDiskWithAttributes);
bool anyDiskWithAttributes(const std::vector<HostRecord> &hosts);
// The colour index (0 to 16) of the tray read-out for a tray status.
int trayColourIndex(int trayStatus, const ConsolePreferences &preferences);
