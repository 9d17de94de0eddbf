/*
 * Turns the raw bytes of an ATA IDENTIFY block, or a storage descriptor when that is all a drive
 * answers, into the model, serial, firmware and ATA version of a drive record. copyAtaString
 * undoes the swapped byte order of IDENTIFY text fields, and identifyWord reads little-endian
 * words. applyIdentifyBlock combines both with ataVersionFromWords. buildIdentifyFromDescriptor
 * works the other way, writing descriptor text and fixed words in the same layout with
 * storeAtaString and setIdentifyWord. applyStorageDescriptor must run before applyIdentifyBlock
 * for the descriptor's model and firmware to win.
 */
#include "service/disk/identify_data.h"

#include <cstring>

namespace {

// One row per minor code; major 0 marks a reserved code, which ataVersionFromWords skips in favour
// of the word 80 bits.
struct AtaStandardRow {
    qint32 major;
    const char *text;
};

// Indexed by IDENTIFY word 81 minus one. Codes 6 and 8 report major -3 as the drives did.
const AtaStandardRow AtaStandards[34] = {
    { 1, "ATA-1 X3T9.2 781D prior to revision 4" },
    { 1, "ATA-1 published, ANSI X3.221-1994" },
    { 1, "ATA-1 X3T9.2 781D revision 4" },
    { 2, "ATA-2 published, ANSI X3.279-1996" },
    { 2, "ATA-2 X3T10 948D prior to revision 2k" },
    { -3, "ATA-3 X3T10 2008D revision 1" },
    { 2, "ATA-2 X3T10 948D revision 2k" },
    { -3, "ATA-3 X3T10 2008D revision 0" },
    { 2, "ATA-2 X3T10 948D revision 3" },
    { 3, "ATA-3 published, ANSI X3.298-199x" },
    { 3, "ATA-3 X3T10 2008D revision 6" },
    { 3, "ATA-3 X3T13 2008D revision 7 and 7a" },
    { 4, "ATA/ATAPI-4 X3T13 1153D revision 6" },
    { 4, "ATA/ATAPI-4 T13 1153D revision 13" },
    { 4, "ATA/ATAPI-4 X3T13 1153D revision 7" },
    { 4, "ATA/ATAPI-4 T13 1153D revision 18" },
    { 4, "ATA/ATAPI-4 T13 1153D revision 15" },
    { 4, "ATA/ATAPI-4 published, ANSI NCITS 317-1998" },
    { 5, "ATA/ATAPI-5 T13 1321D revision 3" },
    { 4, "ATA/ATAPI-4 T13 1153D revision 14" },
    { 5, "ATA/ATAPI-5 T13 1321D revision 1" },
    { 5, "ATA/ATAPI-5 published, ANSI NCITS 340-2000" },
    { 4, "ATA/ATAPI-4 T13 1153D revision 17" },
    { 6, "ATA/ATAPI-6 T13 1410D revision 0" },
    { 6, "ATA/ATAPI-6 T13 1410D revision 3a" },
    { 7, "ATA/ATAPI-7 T13 1532D revision 1" },
    { 6, "ATA/ATAPI-6 T13 1410D revision 2" },
    { 6, "ATA/ATAPI-6 T13 1410D revision 1" },
    { 0, "reserved" },
    { 7, "ATA/ATAPI-7 T13 1532D revision 0" },
    { 0, "reserved" },
    { 0, "reserved" },
    { 7, "ATA/ATAPI-7 T13 1532D revision 4a" },
    { 6, "ATA/ATAPI-6 published, ANSI INCITS 361-2002" },
};

// The same six characters the C locale counts as white space, tested without depending on the
// locale.
bool isAtaWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Stores text two characters per word in IDENTIFY order, stopping at a line break.
void storeAtaString(quint8 *field, int fieldBytes, const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    for (int i = 0; i < fieldBytes && i < bytes.size(); ++i) {
        if (bytes.at(i) == '\r' || bytes.at(i) == '\n')
            break;
        // i ^ 1 swaps each byte pair, so "AB" is stored as 'B','A', which copyAtaString reads back
        // as "AB"; text longer than fieldBytes is cut, and bytes past the text keep what the block
        // held.
        field[i ^ 1] = static_cast<quint8>(bytes.at(i));
    }
}

// Low byte first: 0x4000 stores 0x00 and then 0x40, the order identifyWord reads.
void setIdentifyWord(quint8 *block, int word, quint16 value)
{
    block[word * 2] = static_cast<quint8>(value & 0xFF);
    block[word * 2 + 1] = static_cast<quint8>(value >> 8);
}

} // namespace

QString copyAtaString(const quint8 *source, int length)
{
    // 65 bytes, so even 64 copied characters are still followed by a zero for strnlen.
    char swapped[65] = {};
    // Only whole pairs are swapped: for length 41, 40 bytes are swapped and the odd last byte is
    // copied as it is to index 40; lengths above 64 are cut to 64.
    const int taken = qMin(length, 64) & ~1;
    for (int i = 0; i < taken; i += 2) {
        swapped[i] = static_cast<char>(source[i + 1]);
        swapped[i + 1] = static_cast<char>(source[i]);
    }
    if (qMin(length, 64) & 1)
        swapped[taken] = static_cast<char>(source[taken]);
    int begin = 0;
    // A zero byte ends the text early; an all-blank field trims down to an empty string.
    int end = static_cast<int>(strnlen(swapped, sizeof swapped - 1));
    while (begin < end && isAtaWhiteSpace(swapped[begin]))
        ++begin;
    while (end > begin && isAtaWhiteSpace(swapped[end - 1]))
        --end;
    return QString::fromLatin1(swapped + begin, end - begin);
}

quint16 identifyWord(const quint8 *block, int word)
{
    return static_cast<quint16>(block[word * 2] | block[word * 2 + 1] << 8);
}

AtaVersion ataVersionFromWords(quint16 word80, quint16 word81)
{
    // Word 80 of 0 or 0xFFFF reports no version: major -1 and no text.
    if (word80 == 0 || word80 == 0xFFFF)
        return { -1, QString() };
    if (word81 >= 1 && word81 <= 34 && AtaStandards[word81 - 1].major != 0)
        return { AtaStandards[word81 - 1].major, QString::fromLatin1(AtaStandards[word81 - 1].text) };
    // The highest set bit from 15 down is the major version: 0x0008 gives 3. A word 80 with only
    // bit 0 set falls through to 1.
    for (int bit = 15; bit >= 1; --bit)
        if (word80 & (1u << bit))
            return { bit, QString() };
    return { 1, QString() };
}

void applyStorageDescriptor(DriveRecord &drive, const StorageDescriptor &descriptor)
{
    const QString vendor = descriptor.vendor.trimmed();
    const QString product = descriptor.product.trimmed();
    drive.model = vendor.isEmpty() ? product : vendor + QLatin1Char(' ') + product;
    drive.firmware = descriptor.revision.trimmed();
    drive.serial = descriptor.serial;
}

void applyIdentifyBlock(DriveRecord &drive, const quint8 *block)
{
    // Bytes 54, 20 and 46 are words 27, 10 and 23: model 40 bytes, serial 20, firmware 8.
    const QString model = copyAtaString(block + 54, 40);
    const QString serial = copyAtaString(block + 20, 20);
    const QString firmware = copyAtaString(block + 46, 8);
    if (drive.model.isEmpty())
        drive.model = model;
    if (!serial.isEmpty())
        drive.serial = serial;
    if (drive.firmware.isEmpty())
        drive.firmware = firmware;
    const AtaVersion version = ataVersionFromWords(identifyWord(block, 80), identifyWord(block, 81));
    drive.ataMajor = version.major;
    drive.ataVersionText = version.text;
}

void buildIdentifyFromDescriptor(const StorageDescriptor &descriptor, quint8 *block)
{
    // The whole block is cleared and no serial is written, so applyIdentifyBlock reads an empty
    // serial and keeps the descriptor's.
    std::memset(block, 0, AtaBlockSize);
    storeAtaString(block + 54, 40, descriptor.product);
    storeAtaString(block + 46, 8, descriptor.revision);
    // Only bit 3 set and word 81 left at 0, so ataVersionFromWords gives major 3 and no text.
    setIdentifyWord(block, 80, 8);
    setIdentifyWord(block, 82, 0x0001);
    setIdentifyWord(block, 83, 0x4000);
    setIdentifyWord(block, 85, 1);
    setIdentifyWord(block, 87, 0x4000);
}
