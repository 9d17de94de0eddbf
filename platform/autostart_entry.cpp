// XDG autostart entries of the current user.
#include "platform/autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString autostartDirectory()
{
    // XDG_CONFIG_HOME is used when set and non-empty, else ~/.config. cleanPath removes doubled or
    // trailing slashes.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config + QStringLiteral("/autostart"));
}

// Quotes one argument of an Exec line as the desktop entry format asks.
QString quotedExecArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted as well, so it stays as an argument of its own.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString escaped = argument;
    // Every argument gets its percent signs doubled, because % starts a field code in an Exec
    // line.
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (!needsQuotes)
        return escaped;
    QString quoted;
    for (const QChar c : escaped) {
        // Example: a"b becomes a\"b, then the backslash doubling gives "a\\"b" in the file.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Inside a value of the entry file a backslash is itself escaped.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString autostartEntryFile(const QString &name)
{
    return autostartDirectory() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

int writeAutostartEntry(
    const QString &name, const QString &displayName, const QString &program, const QStringList &arguments)
{
    // Return codes: 0 for success, 101 when the directory cannot be created, 102 when writing
    // fails.
    if (!QDir().mkpath(autostartDirectory()))
        return 101;
    QStringList exec { quotedExecArgument(program) };
    for (const QString &argument : arguments)
        exec << quotedExecArgument(argument);
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Exec=%2\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(displayName, exec.join(QLatin1Char(' ')));
    // QSaveFile replaces the target only on commit, so a failed write leaves any earlier entry in
    // place.
    QSaveFile file(autostartEntryFile(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit())
        return 102;
    return 0;
}

int removeAutostartEntry(const QString &name)
{
    const QString path = autostartEntryFile(name);
    // A missing entry counts as removed. 102 means the file exists but could not be deleted.
    if (!QFileInfo::exists(path))
        return 0;
    return QFile::remove(path) ? 0 : 102;
}
