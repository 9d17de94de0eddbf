/*
 * Keeps the one settings record in a function-local static and resets it to defaults plus the
 * environment's home directory.
 */
#include "service/settings/service_settings.h"

#include "platform/environment.h"

ServiceSettings &serviceSettings()
{
    static ServiceSettings settings;
    return settings;
}

void setServiceSettingsDefaults()
{
    ServiceSettings defaults;
    defaults.serviceDirectory = tarnwatchHomeDirectory();
    serviceSettings() = defaults;
}
