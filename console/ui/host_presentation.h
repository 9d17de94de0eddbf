// Icons and texts of the host tree: what a host's or disk's state looks like.
#pragma once

#include <QString>

struct HostRecord;

// Tree icons of a host by status number (0 no status yet, 1 OK, 2 WARNING, 3 ALARM).
QString hostStatusIconPath(int hostStatus);
// Tree icons of a disk by status number (0 no S.M.A.R.T. data, 1 OK, 2 WARNING, 3 ALARM).
QString diskStatusIconPath(int diskStatus);
extern const char ConnectingIconPath[];
extern const char DisconnectedIconPath[];
extern const char StoppedIconPath[];

// "%1 (%2)": "My Computer" for this computer (or the address "127.0.0.1"), otherwise the
// address or the name, and `state`.
QString hostItemText(const HostRecord &host, const QString &state);
// "My Computer" for this computer, otherwise the address, or the name while it has none.
QString hostTreeName(const HostRecord &host);
