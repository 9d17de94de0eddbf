// The machine's whole-disk block devices in probe order.
#pragma once

#include <QStringList>

// Names under sysBlock (normally /sys/block) without loop, ram, zram, dm-, md, sr, fd and nbd
// devices, sorted in natural order (sda < sdb < sdz < sdaa, nvme0n1 < nvme1n1). Probe number N
// is the N-th entry.
QStringList linuxWholeDiskNames(const QString &sysBlock = QStringLiteral("/sys/block"));
