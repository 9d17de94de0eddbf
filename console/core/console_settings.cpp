// Placeholder: settings storage follows.
#include "console/core/console_settings.h"

const char ConsoleRegistryKey[] = "SOFTWARE\\Kelmar Technologies Inc\\Orvex Hard Disk Monitor";
ConsolePreferences consolePreferences;
QRect consoleWindowGeometry(10, 10, 900, 600);
QStringList languageTexts;
void setDefaultPreferences()
{
    consolePreferences = ConsolePreferences();
    consoleWindowGeometry = QRect(10, 10, 900, 600);
}
QString formatSettingsText()
{
    return QString();
}
void applySettingsText(const QString &) { }
QStringList settingsKeys()
{
    return {};
}
bool loadSettings()
{
    return true;
}
bool saveSettings()
{
    return true;
}
bool savePosition(const QRect &)
{
    return true;
}
int registerStartAtLogOn(bool, const QString &)
{
    return 0;
}
QString autostartEntryPath()
{
    return QString();
}
bool loadLanguage(int)
{
    return false;
}
bool loadLanguageFile(const QString &)
{
    return false;
}
