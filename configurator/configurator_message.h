// A message box the configurator shows: its kind, title and text.
#pragma once

#include <QMetaType>
#include <QString>

struct ConfiguratorMessage {
    enum Kind { Information, Warning, Error };
    Kind kind = Information;
    QString title;
    QString text;
    QString detail; // the system's own words, shown under the text; may be empty
};

inline bool operator==(const ConfiguratorMessage &a, const ConfiguratorMessage &b)
{
    return a.kind == b.kind && a.title == b.title && a.text == b.text && a.detail == b.detail;
}

Q_DECLARE_METATYPE(ConfiguratorMessage)
