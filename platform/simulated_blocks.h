// The 512-byte blocks a simulated drive answers with: IDENTIFY, S.M.A.R.T. data and thresholds.
#pragma once

#include "platform/simulated_machine_description.h"

#include <QByteArray>

// The drive's IDENTIFY block: the whole block of the description, or one built from its fields,
// geometry and size.
QByteArray simulatedIdentifyBlock(const SimulatedDrive &drive);
// The S.M.A.R.T. data block: as given in hex, or built from the attributes and off-line bytes.
QByteArray simulatedSmartDataBlock(const SimulatedSmart &smart);
// The S.M.A.R.T. threshold block: as given in hex, or one entry per attribute, by position.
QByteArray simulatedSmartThresholdBlock(const SimulatedSmart &smart);

// Writes `text` into an ATA string field: space-padded to `length` bytes, two characters per
// word with the first in the high byte.
void putAtaString(QByteArray &block, int offset, int length, const QString &text);
// Sets byte 511 so that all 512 bytes add up to 0 modulo 256.
void setBlockChecksum(QByteArray &block);
