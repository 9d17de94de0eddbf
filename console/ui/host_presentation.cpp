// Icons and texts of the host tree.
#include "console/ui/host_presentation.h"

#include "console/core/host_record.h"

const char ConnectingIconPath[] = ":/new/prefix1/images/connect.png";
const char DisconnectedIconPath[] = ":/new/prefix1/images/disconnected.png";
const char StoppedIconPath[] = ":/new/prefix1/images/ws_stop_small.png";

// Statuses 1, 2 and 3 map to the ok, warning and alarm icons. Any other value, including 0, gets
// the unknown icon.
QString hostStatusIconPath(int hostStatus)
{
    switch (hostStatus) {
    case 1:
        return QStringLiteral(":/new/prefix1/images/ws_ok_small.png");
    case 2:
        return QStringLiteral(":/new/prefix1/images/ws_warn_small.png");
    case 3:
        return QStringLiteral(":/new/prefix1/images/ws_al_small.png");
    default:
        return QStringLiteral(":/new/prefix1/images/ws_unknown_small.png");
    }
}

// The same mapping for disks; any value other than 1 to 3 gets the no-SMART icon.
QString diskStatusIconPath(int diskStatus)
{
    switch (diskStatus) {
    case 1:
        return QStringLiteral(":/new/prefix1/images/harddisk_Ok.png");
    case 2:
        return QStringLiteral(":/new/prefix1/images/harddisk_Wrg.png");
    case 3:
        return QStringLiteral(":/new/prefix1/images/harddisk_Alr.png");
    default:
        return QStringLiteral(":/new/prefix1/images/harddisk_NoSMART.png");
    }
}

QString hostTreeName(const HostRecord &host)
{
    // The IPv4 loopback address is also shown as "My Computer", even when the kind is not
    // HostThisComputer; any other address falls through to its text.
    if (host.kind == HostThisComputer || host.address == QHostAddress(QHostAddress::LocalHost))
        return QStringLiteral("My Computer");
    // A host with no address is listed by its name.
    if (host.address.isNull())
        return host.hostName;
    return host.address.toString();
}

QString hostItemText(const HostRecord &host, const QString &state)
{
    // For example, the local machine with the state "Connected" reads "My Computer (Connected)".
    return QStringLiteral("%1 (%2)").arg(hostTreeName(host), state);
}
