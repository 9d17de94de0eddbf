// Start at log-on: the current user's XDG autostart entries.
#pragma once

#include <QString>
#include <QStringList>

// $XDG_CONFIG_HOME/autostart/<name>.desktop (XDG_CONFIG_HOME defaults to ~/.config).
QString autostartEntryFile(const QString &name);

// Writes the entry that runs `program` with `arguments` at log-on. 0 on success, 101 when the
// autostart folder cannot be created, 102 when the entry cannot be written.
int writeAutostartEntry(
    const QString &name, const QString &displayName, const QString &program, const QStringList &arguments);
// Removes the entry. 0 when it is gone (or never existed), 102 when it cannot be removed.
int removeAutostartEntry(const QString &name);
