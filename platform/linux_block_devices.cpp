#include "platform/linux_block_devices.h"

#include <QDir>

QStringList linuxWholeDiskNames(const QString &sysBlock)
{
    // Placeholder until the Linux drive backend lands.
    return QDir(sysBlock).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}
