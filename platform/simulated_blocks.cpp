// Builds the IDENTIFY and S.M.A.R.T. blocks of a simulated drive in the byte layout real drives use.
#include "platform/simulated_blocks.h"

#include "common/smart_block_layout.h"

#include <QtEndian>
#include <algorithm>

namespace {

// Both block kinds go through setBlockChecksum and share one 512-byte layout, so their sizes must
// agree.
static_assert(SmartBlockSize == AtaBlockSize, "S.M.A.R.T. blocks are ATA blocks");

// Stores value little-endian at byte 2 * word, so word 255 fills bytes 510 and 511; nothing checks
// that word lies within the block.
void putWord(QByteArray &block, int word, quint16 value)
{
    qToLittleEndian<quint16>(value, reinterpret_cast<uchar *>(block.data()) + 2 * word);
}

// The words a plain fixed disk with S.M.A.R.T. and 48-bit addressing reports besides its texts.
void putCapabilityWords(QByteArray &block, const SimulatedDrive &drive)
{
    // A bytesPerSector below 512 counts as 512, and sectors are counted in that size, so a 1 GiB
    // drive with 4096-byte sectors reports 262144 sectors.
    const quint32 sectorBytes = std::max<quint32>(drive.geometry.bytesPerSector, 512);
    const quint64 sectors = drive.sizeBytes / sectorBytes;
    // Cylinders under the 16-head, 63-sector scheme written to words 3 and 6, capped at 16383: a 1
    // GiB drive with 512-byte sectors has 2097152 sectors, giving 2080 cylinders.
    const quint16 legacyCylinders = quint16(std::min<quint64>(sectors / (16 * 63), 16383));

    putWord(block, 0, drive.removable ? 0x0080 : 0x0040);
    putWord(block, 1, legacyCylinders);
    putWord(block, 3, 16);
    putWord(block, 6, 63);
    putWord(block, 47, 0x8010);
    putWord(block, 49, 0x0F00); // DMA, LBA, IORDY
    putWord(block, 53, 0x0007);
    // The 28-bit count saturates at 0x0FFFFFFF and is split into words 60 and 61, low word first;
    // the full count goes to words 100 to 103 below.
    const quint32 lba28 = quint32(std::min<quint64>(sectors, 0x0FFFFFFF));
    putWord(block, 60, quint16(lba28 & 0xFFFF));
    putWord(block, 61, quint16(lba28 >> 16));
    putWord(block, 80, quint16(drive.identify.word80));
    putWord(block, 81, quint16(drive.identify.word81));
    putWord(block, 82, 0x0069); // S.M.A.R.T., power management, write cache, look-ahead
    putWord(block, 83, 0x7400); // 48-bit addressing, cache flushes
    putWord(block, 84, 0x4003); // S.M.A.R.T. error log and self-test
    // Differs from word 82 only in bit 0, which follows whether S.M.A.R.T. is enabled.
    putWord(block, 85, drive.smart.enabled ? 0x0069 : 0x0068);
    putWord(block, 86, 0x3400);
    putWord(block, 87, 0x4003);
    // The 64-bit sector count as four words, lowest first.
    for (int i = 0; i < 4; ++i)
        putWord(block, 100 + i, quint16(sectors >> (16 * i)));
    putWord(block, 106, sectorBytes > 512 ? 0x5000 : 0x4000);
    // Only for sectors larger than 512 bytes, words 117 and 118 give the sector size in words:
    // 4096 bytes puts 2048 in word 117 and 0 in word 118.
    if (sectorBytes > 512) {
        const quint32 sectorWords = sectorBytes / 2;
        putWord(block, 117, quint16(sectorWords & 0xFFFF));
        putWord(block, 118, quint16(sectorWords >> 16));
    }
    putWord(block, 255, 0x00A5); // integrity word; the checksum byte is set last
}

} // namespace

// Truncates to length, pads with spaces, then swaps each byte pair: "AB" in a 4-byte field becomes
// 'B', 'A', ' ', ' '. With an odd length the loop stops before the last byte, which keeps its old
// value.
void putAtaString(QByteArray &block, int offset, int length, const QString &text)
{
    QByteArray characters = text.toLatin1().left(length);
    characters.append(QByteArray(length - characters.size(), ' '));
    for (int i = 0; i + 1 < length; i += 2) {
        block[offset + i] = characters.at(i + 1);
        block[offset + i + 1] = characters.at(i);
    }
}

// Must run after every other byte is final, since any later write breaks the sum; block must hold
// at least AtaBlockSize bytes.
void setBlockChecksum(QByteArray &block)
{
    // IDENTIFY's integrity byte follows the same rule as the S.M.A.R.T. blocks' checksum.
    block[SmartChecksumOffset] = char(smartBlockChecksum(reinterpret_cast<const quint8 *>(block.constData())));
}

QByteArray simulatedIdentifyBlock(const SimulatedDrive &drive)
{
    // A block given as hex is returned exactly as written, checksum included, without being
    // checked or recomputed.
    if (!drive.identify.block.isEmpty())
        return drive.identify.block;
    QByteArray block(AtaBlockSize, '\0');
    putCapabilityWords(block, drive);
    putAtaString(block, 20, 20, drive.identify.serial);
    putAtaString(block, 46, 8, drive.identify.firmware);
    putAtaString(block, 54, 40, drive.identify.model);
    // Extra words are written after the texts and capability words, so they replace any of them,
    // word 255 included.
    for (auto it = drive.identify.extraWords.begin(); it != drive.identify.extraWords.end(); ++it)
        putWord(block, it.key(), quint16(it.value()));
    // The checksum is set only while byte 510 still holds 0xA5 from word 255; an extra word 255
    // with another low byte leaves byte 511 as that word gave it.
    if (quint8(block.at(510)) == 0xA5)
        setBlockChecksum(block);
    return block;
}

QByteArray simulatedSmartDataBlock(const SimulatedSmart &smart)
{
    // As with IDENTIFY, a hex data block is used verbatim.
    if (!smart.dataBlock.isEmpty())
        return smart.dataBlock;
    QByteArray block(SmartBlockSize, '\0');
    uchar *bytes = reinterpret_cast<uchar *>(block.data());
    qToLittleEndian<quint16>(quint16(smart.revision), bytes + SmartRevisionOffset);
    // Attributes beyond SmartEntryCount are dropped; entries past the last attribute stay zero.
    const int count = std::min<int>(smart.attributes.size(), SmartEntryCount);
    for (int k = 0; k < count; ++k) {
        const SimulatedAttribute &attribute = smart.attributes.at(k);
        uchar *entry = bytes + smartEntryOffset(k);
        entry[SmartEntryIdOffset] = uchar(attribute.id);
        qToLittleEndian<quint16>(quint16(attribute.flags), entry + SmartEntryFlagsOffset);
        entry[SmartEntryValueOffset] = uchar(attribute.value);
        entry[SmartEntryWorstOffset] = uchar(attribute.worst);
        // Raw value written low byte first; the description limits raw to 48 bits.
        for (int i = 0; i < SmartEntryRawSize; ++i)
            entry[SmartEntryRawOffset + i] = uchar(attribute.raw >> (8 * i));
    }
    bytes[SmartOfflineStatusOffset] = uchar(smart.offlineStatus);
    bytes[SmartSelfTestStatusOffset] = uchar(smart.selfTestStatus);
    qToLittleEndian<quint16>(600, bytes + SmartOfflineSecondsOffset); // seconds to complete off-line data collection
    bytes[SmartOfflineCapabilityOffset] = uchar(smart.offlineCapability);
    qToLittleEndian<quint16>(quint16(smart.capability), bytes + SmartCapabilityOffset);
    bytes[SmartErrorLoggingOffset] = 0x01; // error logging supported
    bytes[SmartShortSelfTestMinutesOffset] = 2;
    bytes[SmartExtendedSelfTestMinutesOffset] = 120;
    setBlockChecksum(block);
    return block;
}

QByteArray simulatedSmartThresholdBlock(const SimulatedSmart &smart)
{
    if (!smart.thresholdBlock.isEmpty())
        return smart.thresholdBlock;
    QByteArray block(SmartBlockSize, '\0');
    uchar *bytes = reinterpret_cast<uchar *>(block.data());
    qToLittleEndian<quint16>(quint16(smart.revision), bytes + SmartRevisionOffset);
    const int count = std::min<int>(smart.attributes.size(), SmartEntryCount);
    // Entry k lines up with entry k of the data block by position and carries the same id beside
    // its threshold.
    for (int k = 0; k < count; ++k) {
        uchar *entry = bytes + smartEntryOffset(k);
        entry[SmartEntryIdOffset] = uchar(smart.attributes.at(k).id);
        entry[SmartThresholdOffset] = uchar(smart.attributes.at(k).threshold);
    }
    setBlockChecksum(block);
    return block;
}
