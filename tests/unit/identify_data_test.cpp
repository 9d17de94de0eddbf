/*
 * Tests the helpers that read ATA IDENTIFY text fields and version words and merge them with a
 * storage descriptor into a DriveRecord. putString lays text into a 512-byte block with the byte
 * order of a drive's text fields, so copyAtaString and applyIdentifyBlock can be checked against
 * known strings. The precedence test applies the descriptor first and the IDENTIFY block second,
 * and checks which fields the second call may overwrite.
 */
#include "service/disk/identify_data.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using Block = std::array<quint8, 512>;

// Fills the field with spaces, then stores each character at its index with the lowest bit
// flipped, which swaps every pair. "AB" puts 'B' at offset and 'A' at offset + 1. Writing stops at
// the text's end or at length.
void putString(Block &block, int offset, int length, const char *text)
{
    std::memset(block.data() + offset, ' ', length);
    for (int i = 0; text[i] && i < length; ++i)
        block[offset + (i ^ 1)] = static_cast<quint8>(text[i]);
}


} // namespace

TEST(IdentifyData, CopyAtaStringSwapsAndTrims)
{
    Block block {};
    putString(block, 20, 20, "  WD-WX41A  ");
    EXPECT_EQ(copyAtaString(block.data() + 20, 20), QStringLiteral("WD-WX41A"));
    putString(block, 20, 20, "");
    EXPECT_EQ(copyAtaString(block.data() + 20, 20), QString());
    // After swapping, these bytes read A B C D NUL NUL E F. The copy stops at the first NUL, so E
    // and F are dropped.
    const quint8 stopsAtNul[] = { 'B', 'A', 'D', 'C', 0, 0, 'F', 'E' };
    EXPECT_EQ(copyAtaString(stopsAtNul, 8), QStringLiteral("ABCD"));
}

TEST(IdentifyData, AtaVersionRows)
{
    struct Row {
        quint16 word80;
        quint16 word81;
        int major;
        const char *text;
    };
    // When word81 holds a code with a known text, that text and its major are used. Otherwise the
    // highest set bit of word80 gives the major. 0x007E has bit 6 as its highest set bit, so the
    // reserved 0x001D yields 6 while the known 0x0015 yields 5. A word80 of all ones or all zeros
    // yields -1 and no text.
    const Row rows[] = {
        { 0x007E, 0x0015, 5, "ATA/ATAPI-5 T13 1321D revision 1" },
        { 0x007E, 0x001D, 6, "" }, // a reserved code falls back to the bit map
        { 0xFFFF, 0x0015, -1, "" }, { 0x0000, 0x0015, -1, "" }, { 0x00F0, 0x0006, -3, "ATA-3 X3T10 2008D revision 1" },
        { 0x00F0, 0x0008, -3, "ATA-3 X3T10 2008D revision 0" },
        { 0x00F0, 0x0022, 6, "ATA/ATAPI-6 published, ANSI INCITS 361-2002" }, { 0x01F0, 0x0000, 8, "" },
        { 0x8000, 0x0023, 15, "" }, { 0x0001, 0x0000, 1, "" }, // no bit from 15 down to 1 set
    };
    for (const Row &row : rows) {
        const AtaVersion version = ataVersionFromWords(row.word80, row.word81);
        EXPECT_EQ(version.major, row.major) << std::hex << row.word80 << " " << row.word81;
        EXPECT_EQ(version.text, QString::fromLatin1(row.text)) << std::hex << row.word80 << " " << row.word81;
    }
}

TEST(IdentifyData, DescriptorAndIdentifyPrecedence)
{
    DriveRecord drive;
    applyStorageDescriptor(drive,
        { QStringLiteral("ACME"), QStringLiteral("  Disk 1  "), QStringLiteral(" 1.0 "), QStringLiteral(" S1 ") });
    // The model is vendor and product joined by one space and then trimmed. The firmware is
    // trimmed, but the serial keeps its spaces.
    EXPECT_EQ(drive.model, QStringLiteral("ACME Disk 1"));
    EXPECT_EQ(drive.firmware, QStringLiteral("1.0"));
    EXPECT_EQ(drive.serial, QStringLiteral(" S1 "));
    DriveRecord noVendor;
    applyStorageDescriptor(noVendor, { QString(), QStringLiteral(" Disk 1 "), QString(), QString() });
    EXPECT_EQ(noVendor.model, QStringLiteral("Disk 1"));

    Block block {};
    putString(block, 54, 40, "IDENTIFY MODEL");
    putString(block, 46, 8, "FW2");
    putString(block, 20, 20, "   SERIAL9   ");
    // drive already holds the descriptor's texts, so this call shows which of them IDENTIFY may
    // replace.
    applyIdentifyBlock(drive, block.data());
    EXPECT_EQ(drive.model, QStringLiteral("ACME Disk 1")) << "the descriptor's model wins";
    EXPECT_EQ(drive.firmware, QStringLiteral("1.0"));
    EXPECT_EQ(drive.serial, QStringLiteral("SERIAL9")) << "a non-empty IDENTIFY serial replaces the descriptor's";

    // libata reports vendor, product and revision empty, so IDENTIFY's texts win.
    DriveRecord sata;
    applyStorageDescriptor(sata, { QString(), QString(), QString(), QStringLiteral("S1") });
    // Resets only the serial field to spaces; the model and firmware written earlier stay in the
    // reused block.
    putString(block, 20, 20, "");
    applyIdentifyBlock(sata, block.data());
    EXPECT_EQ(sata.model, QStringLiteral("IDENTIFY MODEL"));
    EXPECT_EQ(sata.firmware, QStringLiteral("FW2"));
    EXPECT_EQ(sata.serial, QStringLiteral("S1")) << "an all-space IDENTIFY serial keeps the descriptor's";
}

TEST(IdentifyData, StorageQueryIdentifyReportsAtaThree)
{
    Block block;
    // The 0xAA fill shows which bytes the builder overwrites; block[10], checked below, must come
    // back zero.
    block.fill(0xAA);
    buildIdentifyFromDescriptor(
        { QString(), QStringLiteral("Samsung SSD 980\nextra"), QStringLiteral("2B4QFXO7"), QString() }, block.data());
    DriveRecord drive;
    applyIdentifyBlock(drive, block.data());
    EXPECT_EQ(drive.model, QStringLiteral("Samsung SSD 980"));
    EXPECT_EQ(drive.firmware, QStringLiteral("2B4QFXO7"));
    EXPECT_EQ(drive.ataMajor, 3);
    EXPECT_EQ(drive.ataVersionText, QString());
    EXPECT_EQ(identifyWord(block.data(), 85), 1);
    EXPECT_EQ(block[10], 0) << "the rest of the block is cleared";
}
