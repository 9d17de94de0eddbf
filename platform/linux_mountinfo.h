// Reading the kernel's mount table (/proc/self/mountinfo) into typed entries.
#pragma once

#include <QString>
#include <QVector>

struct MountEntry {
    QString majorMinor; // device of the mounted file system, "8:1"
    QString root; // directory of the file system mounted here ("/" unless a bind mount)
    QString mountPoint;
    QString fileSystem; // "ext4", "vfat", ...
    QString source; // "/dev/sda1", or a non-device text such as "tmpfs"
};

// One entry per well-formed line; malformed lines are skipped. Octal escapes ("\040" for a
// space) are undone in the path fields and the source.
QVector<MountEntry> parseMountInfo(const QByteArray &text);

// "\040" → " ", "\134" → "\"; other text is kept as it is. Input and output are UTF-8 bytes.
QByteArray unescapeMountField(const QByteArray &field);
