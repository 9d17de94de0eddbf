#include "platform/run_directory.h"

#include "platform/environment.h"

#include <QDir>
#include <QFile>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The id of the "tarnwatch" group, or -1 when the machine has none.
gid_t serviceGroupId()
{
    const QByteArray name = serviceGroupName().toLocal8Bit();
    const group *entry = ::getgrnam(name.constData());
    return entry ? entry->gr_gid : static_cast<gid_t>(-1);
}

// Gives `path` the service group and `groupMode`, or `ownerMode` when the group is missing or
// the service does not run as root.
bool applyAccess(const QString &path, mode_t ownerMode, mode_t groupMode)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat status { };
    if (::stat(file.constData(), &status) != 0 || status.st_uid != ::geteuid())
        return false; // never change what belongs to someone else
    const gid_t group = ::geteuid() == 0 ? serviceGroupId() : static_cast<gid_t>(-1);
    if (group != static_cast<gid_t>(-1) && ::chown(file.constData(), static_cast<uid_t>(-1), group) == 0)
        return ::chmod(file.constData(), groupMode) == 0;
    return ::chmod(file.constData(), ownerMode) == 0;
}

} // namespace

QString serviceGroupName()
{
    return QStringLiteral("tarnwatch");
}

bool prepareRunDirectory(QString &error)
{
    const QString directory = runDirectory();
    if (!QDir().mkpath(directory)) {
        error = QStringLiteral("cannot create %1").arg(directory);
        return false;
    }
    applyAccess(directory, 0700, 0750);
    return true;
}

QString localChannelSocketPath(const QString &name)
{
    return name.contains(QLatin1Char('/')) ? name : runDirectory() + name;
}

bool restrictSocketAccess(const QString &path, SocketAccess access)
{
    if (access == SocketAccess::OwnerOnly)
        return applyAccess(path, 0600, 0600);
    return applyAccess(path, 0600, 0660);
}
