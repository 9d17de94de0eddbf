// Translates the NVMe SMART / Health Information log page into an ATA S.M.A.R.T. data block.
#pragma once

#include <QtGlobal>

constexpr int NvmeHealthLogSize = 512;
constexpr quint8 NvmeGetLogPageOpcode = 0x02;
constexpr quint32 NvmeAllNamespaces = 0xFFFFFFFF;
// Command dword 10 of Get Log Page for the 512-byte health log: dwords minus one, log id 2.
constexpr quint32 NvmeHealthLogDword10 = ((NvmeHealthLogSize / 4 - 1) << 16) | 0x02;

// Fills the 512-byte `block` from the 512-byte health `log`: composite temperature (Kelvin) as
// attribute 194 in degrees Celsius, power-on hours as 9, power cycles as 12, media errors as
// 187, percentage used as 233 with value 100 - used. Answers the prediction flag: 1 when any
// critical-warning bit is set, else 0.
int nvmeHealthToSmartBlock(const quint8 *log, quint8 *block);
