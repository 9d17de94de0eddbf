// Running processes from /proc: the kernel's short name, confirmed by the command line.
#include "platform/processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The kernel keeps at most this many characters of a program's name in /proc/PID/comm.
constexpr int CommLength = 15;

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

// The file name of the program a process runs, from its first command-line argument; a
// name longer than comm holds can only be confirmed here.
QString commandFileName(const QString &processDirectory)
{
    const QByteArray commandLine = readProcFile(processDirectory + QStringLiteral("/cmdline"));
    const QByteArray first = commandLine.left(commandLine.indexOf('\0'));
    return QFileInfo(QString::fromLocal8Bit(first)).fileName();
}

} // namespace

bool executableRunning(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QString shortName = name.left(CommLength);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        const QString directory = QStringLiteral("/proc/") + entry;
        const QString comm = QString::fromLocal8Bit(readProcFile(directory + QStringLiteral("/comm"))).trimmed();
        if (comm.compare(shortName, Qt::CaseInsensitive) != 0)
            continue;
        if (name.size() <= CommLength || commandFileName(directory).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
