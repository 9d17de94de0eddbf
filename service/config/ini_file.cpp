// Reading and atomically replacing the scrambled ini file.
#include "service/config/ini_file.h"

#include "common/scramble.h"
#include "service/settings/service_settings.h"

#include <QFile>
#include <QSaveFile>

QString iniFilePath()
{
    QString directory = serviceSettings().serviceDirectory;
    // The file name is appended directly, so the service directory must already end in a
    // separator.
    directory.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return directory + QStringLiteral("TarnwatchService.ini");
}

bool readIniLines(QStringList &clearLines)
{
    QFile file(iniFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The list is cleared only once the file has opened, so a failed read leaves the caller's
    // lines untouched.
    clearLines.clear();
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        // Both end-of-line characters are removed, so a file with CRLF endings decodes like one
        // with LF.
        line.remove(QLatin1Char('\n'));
        line.remove(QLatin1Char('\r'));
        clearLines.append(unscrambleText(line));
    }
    return true;
}

bool writeIniLines(const QStringList &clearLines)
{
    QByteArray text;
    for (const QString &line : clearLines)
        text += scrambleText(line).toLatin1() + '\n';

    const QString path = iniFilePath();
    // Checked before QSaveFile opens, which creates the temporary file; only a file that did not
    // exist yet gets owner-only permissions.
    const bool existed = QFile::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A new file is the owner's alone: it holds the SMTP password.
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(text) != text.size()) {
        // A short write discards the temporary file, so the previous ini file stays in place.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
