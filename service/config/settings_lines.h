// The clear-text settings lines of the ini file: their order when written and their rules when read.
#pragma once

#include "service/settings/service_settings.h"

#include <QStringList>

// One "key=value" line per setting, in the order they are written.
QStringList formatSettingsLines(const ServiceSettings &settings);
// Applies one decoded line when it starts with a settings key and its value is in range;
// anything else ("~ERR", drive lines, unknown keys, out-of-range numbers) leaves `settings` alone.
void applySettingsLine(const QString &line, ServiceSettings &settings);
