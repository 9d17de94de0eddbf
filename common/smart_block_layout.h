// The byte layout of the 512-byte ATA S.M.A.R.T. data and threshold blocks, for every reader and writer of them.
#pragma once

#include <QtGlobal>

constexpr int SmartBlockSize = 512;
constexpr int SmartRevisionOffset = 0; // 16-bit little-endian data structure revision
constexpr int SmartEntriesOffset = 2; // after the revision
constexpr int SmartEntrySize = 12;
constexpr int SmartEntryCount = 30; // slots; a slot whose id is 0 is empty, and used ones may follow it

// Fields of one 12-byte attribute entry of the data block.
constexpr int SmartEntryIdOffset = 0;
constexpr int SmartEntryFlagsOffset = 1; // 16-bit little-endian status flags
constexpr int SmartEntryValueOffset = 3;
constexpr int SmartEntryWorstOffset = 4;
constexpr int SmartEntryRawOffset = 5; // 48-bit little-endian raw value
constexpr int SmartEntryRawSize = 6;
// Field of one 12-byte entry of the threshold block (its id sits at SmartEntryIdOffset too).
constexpr int SmartThresholdOffset = 1;

// What follows the attribute entries in the data block.
constexpr int SmartOfflineStatusOffset = 362;
constexpr int SmartSelfTestStatusOffset = 363;
constexpr int SmartOfflineSecondsOffset = 364; // 16-bit little-endian time of off-line data collection
constexpr int SmartOfflineCapabilityOffset = 367;
constexpr int SmartCapabilityOffset = 368; // 16-bit little-endian
constexpr int SmartErrorLoggingOffset = 370;
constexpr int SmartShortSelfTestMinutesOffset = 372;
constexpr int SmartExtendedSelfTestMinutesOffset = 373;
constexpr int SmartChecksumOffset = 511; // makes all 512 bytes add up to 0 modulo 256

static_assert(SmartEntryRawOffset + SmartEntryRawSize < SmartEntrySize, "the raw value lies inside its entry");
static_assert(SmartEntriesOffset + SmartEntryCount * SmartEntrySize == SmartOfflineStatusOffset,
    "the attribute entries end where the off-line status begins");
static_assert(SmartSelfTestStatusOffset < SmartOfflineSecondsOffset
        && SmartOfflineSecondsOffset + 2 < SmartOfflineCapabilityOffset
        && SmartOfflineCapabilityOffset < SmartCapabilityOffset && SmartCapabilityOffset + 2 <= SmartErrorLoggingOffset
        && SmartErrorLoggingOffset < SmartShortSelfTestMinutesOffset
        && SmartShortSelfTestMinutesOffset < SmartExtendedSelfTestMinutesOffset,
    "the fields after the entries do not overlap");
static_assert(SmartExtendedSelfTestMinutesOffset < SmartChecksumOffset && SmartChecksumOffset == SmartBlockSize - 1,
    "the checksum is the last byte of the block");

// Byte offset of slot `slot` (0 to 29) in a data or threshold block.
constexpr int smartEntryOffset(int slot)
{
    return SmartEntriesOffset + slot * SmartEntrySize;
}

// The byte that, stored at SmartChecksumOffset, makes the whole block add up to 0 modulo 256.
inline quint8 smartBlockChecksum(const quint8 *block)
{
    quint8 sum = 0;
    for (int i = 0; i < SmartChecksumOffset; ++i)
        sum = quint8(sum + block[i]);
    return quint8(0x100 - sum);
}
