// The console's preferences and host list in the user hive ("sets" and "pos"), the language
// texts, and the start at log-on.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

// The user-hive key of the console.
extern const char ConsoleRegistryKey[];

// Preferences, named after their keys in the settings text.
struct ConsolePreferences {
    int show_temp = 2; // tray mode: 1 connected host only, 2 status, 3 temperature
    int temp_celsius = 0; // 0 Celsius, 1 Fahrenheit
    int id_host_tray = 0; // host whose disk temperature the tray shows
    int id_device_tray = 0; // that disk's position
    int StyleType = 7;
    int LanguageType = 0; // 0 English, 1 Russian
    int color_N = 4; // tray temperature colours (colour index 0 to 16)
    int color_W = 12;
    int color_C = 2;
    int startup = 0; // registered to start at log-on
};

// The process-wide preferences and main window geometry.
extern ConsolePreferences consolePreferences;
extern QRect consoleWindowGeometry; // default 10, 10, 900 x 600

// Resets the preferences and the geometry to their defaults.
void setDefaultPreferences();

// The settings text: the key lines followed by one "host=" line per host, CR LF after each.
QString formatSettingsText();
// Applies one settings text: keys inside their range replace the current values; host lines
// with five fields are appended to the host table (each with a new client).
void applySettingsText(const QString &text);
// The key lines of the settings text, in write order ("show_temp=" ...).
QStringList settingsKeys();

// Loads "sets" and "pos" from the user hive into the preferences, geometry and host table
// (creating the key when missing). False when the hive cannot be opened.
bool loadSettings();
// Writes "sets" from the preferences and host table.
bool saveSettings();
// Writes "pos" from the given window geometry.
bool savePosition(const QRect &geometry);

// Registers (or removes) the XDG autostart entry that starts the console hidden at log-on.
// 0 on success, 101 when the autostart folder cannot be created, 102 when the entry cannot
// be written (or removed).
int registerStartAtLogOn(bool enable, const QString &programPath);
// The autostart entry's path: $XDG_CONFIG_HOME/autostart/TarnwatchAdmin.desktop.
QString autostartEntryPath();

// The user-interface texts of the loaded language file, by line number.
extern QStringList languageTexts;
// Loads language `index` (1 Russian, anything else English); false leaves the texts as they were.
bool loadLanguage(int index);
// Loads a language file from any path (at least 107 lines).
bool loadLanguageFile(const QString &path);
