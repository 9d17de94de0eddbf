/*
 * Pins the byte-level packing and unpacking of ATA pass-through. It covers the 16- and 12-byte
 * CDBs and the four-byte drive-command header built from registers and a transfer length, and the
 * registers read back from such a header. It also covers parsing of fixed and descriptor sense
 * data and the rule deciding whether a SCSI completion counts as a delivered ATA command. Expected
 * bytes are written as spaced upper-case hex, so a failing comparison prints both sides in the
 * same form. The register sets at the top are shared by every test, and the length argument (512
 * or 0) is what separates a data-in command from a non-data one.
 */
#include "platform/ata_pass_through.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

// Sets the six fields these tests vary; device and any other fields keep AtaRegisters' defaults.
AtaRegisters commandRegisters(quint8 features, quint8 count, quint8 low, quint8 mid, quint8 high, quint8 command)
{
    AtaRegisters registers;
    registers.features = features;
    registers.sectorCount = count;
    registers.lbaLow = low;
    registers.lbaMid = mid;
    registers.lbaHigh = high;
    registers.command = command;
    return registers;
}

// One IDENTIFY set and three SMART sets; the SMART sets share 0x4F/0xC2 in lbaMid/lbaHigh and
// differ in features and count.
const AtaRegisters Identify = commandRegisters(0x00, 0x01, 0x00, 0x00, 0x00, 0xEC);
const AtaRegisters ReadData = commandRegisters(0xD0, 0x01, 0x01, 0x4F, 0xC2, 0xB0);
const AtaRegisters ReadThresholds = commandRegisters(0xD1, 0x01, 0x01, 0x4F, 0xC2, 0xB0);
const AtaRegisters ReturnStatus = commandRegisters(0xDA, 0x00, 0x00, 0x4F, 0xC2, 0xB0);

// toHex(' ') separates bytes with spaces and toUpper matches the case of the expected strings, so
// "0e" never fails against "0E".
template <size_t N> QByteArray bytesOf(const std::array<quint8, N> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(N)).toHex(' ').toUpper();
}

// Spaces are removed before fromHex, so adjacent literals joined with no space between them (as
// "1A" "00" becomes "1A00") still parse byte by byte.
QByteArray hexBytes(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

} // namespace

// Each case packs one register set with a 512-byte transfer into all three forms; the table's
// bytes are the reference the packers must reproduce exactly.
TEST(AtaPassThroughPacking, DataCommandsMatchTheReferenceBytes)
{
    struct Case {
        const char *name;
        AtaRegisters registers;
        const char *cdb16;
        const char *cdb12;
        const char *driveCommand;
    };
    const Case cases[] = {
        { "IDENTIFY", Identify, "85 08 0E 00 00 00 01 00 00 00 00 00 00 00 EC 00",
            "A1 08 0E 00 01 00 00 00 00 EC 00 00",
            // The count register carries the IDENTIFY block's count of 1.
            "EC 01 00 01" },
        { "READ DATA", ReadData, "85 08 0E 00 D0 00 01 00 01 00 4F 00 C2 00 B0 00",
            "A1 08 0E D0 01 01 4F C2 00 B0 00 00", "B0 01 D0 01" },
        { "READ THRESHOLDS", ReadThresholds, "85 08 0E 00 D1 00 01 00 01 00 4F 00 C2 00 B0 00",
            "A1 08 0E D1 01 01 4F C2 00 B0 00 00", "B0 01 D1 01" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bytesOf(ataPassThrough16Cdb(c.registers, 512)), QByteArray(c.cdb16)) << c.name;
        EXPECT_EQ(bytesOf(ataPassThrough12Cdb(c.registers, 512)), QByteArray(c.cdb12)) << c.name;
        EXPECT_EQ(bytesOf(driveCommandHeader(c.registers, 512)), QByteArray(c.driveCommand)) << c.name;
    }
}

// With length 0 the same packers change the CDB's second and third bytes (compare "85 08 0E" for a
// data read) and put a zero count into the header, the form that asks for the registers back.
TEST(AtaPassThroughPacking, NonDataCommandAsksForTheRegistersBack)
{
    EXPECT_EQ(
        bytesOf(ataPassThrough16Cdb(ReturnStatus, 0)), QByteArray("85 06 20 00 DA 00 00 00 00 00 4F 00 C2 00 B0 00"));
    EXPECT_EQ(bytesOf(ataPassThrough12Cdb(ReturnStatus, 0)), QByteArray("A1 06 20 DA 00 00 4F C2 00 B0 00 00"));
    EXPECT_EQ(bytesOf(driveCommandHeader(ReturnStatus, 0)), QByteArray("B0 00 DA 00"));
}

// After a data command (length 512) the status is reported as AtaStatusReady, features reads 0
// although 0xD0 was sent, and lbaMid keeps the sent 0x4F. After a non-data command the header's
// first two bytes become status 0x51 and features 0x04.
TEST(AtaPassThroughPacking, DriveCommandResultTakesStatusOnlyFromNonDataCommands)
{
    const DriveCommandHeader afterRead = { 0xB0, 0x01, 0xD0, 0x01 };
    const AtaRegisters read = driveCommandResult(afterRead, ReadData, 512);
    EXPECT_EQ(read.command, AtaStatusReady);
    EXPECT_EQ(read.features, 0);
    EXPECT_EQ(read.lbaMid, 0x4F);

    const DriveCommandHeader afterStatus = { 0x51, 0x04, 0x00, 0x00 };
    const AtaRegisters status = driveCommandResult(afterStatus, ReturnStatus, 0);
    EXPECT_EQ(status.command, 0x51);
    EXPECT_EQ(status.features, 0x04);
    EXPECT_EQ(status.sectorCount, 0x00);
}

// The 8-byte header's additional length 0x1A = 26 covers both descriptors: 2 + 10 bytes for the
// first and 2 + 12 for the second. The parser steps over the first by its own length byte. In the
// ATA Return descriptor each register is the byte after a zero, giving features 04, count 02, LBA
// 11/F4/2C, then device A0 and status 51.
TEST(AtaSense, DescriptorFormatFindsTheAtaReturnDescriptorAnywhereInTheList)
{
    // Recovered error 00/1D; an information descriptor (00, 10 bytes of body) comes first.
    const QByteArray sense = hexBytes("72 01 00 1D 00 00 00 1A"
                                      "00 0A 80 00 00 00 00 00 00 00 00 00"
                                      "09 0C 00 04 00 02 00 11 00 F4 00 2C A0 51");
    const SenseData parsed = parseSense(reinterpret_cast<const quint8 *>(sense.constData()), sense.size());
    ASSERT_TRUE(parsed.valid);
    EXPECT_TRUE(parsed.descriptorFormat);
    EXPECT_EQ(parsed.key, 1);
    EXPECT_EQ(parsed.asc, 0x00);
    EXPECT_EQ(parsed.ascq, 0x1D);
    ASSERT_TRUE(parsed.hasAtaRegisters);
    EXPECT_EQ(parsed.registers.features, 0x04);
    EXPECT_EQ(parsed.registers.sectorCount, 0x02);
    EXPECT_EQ(parsed.registers.lbaLow, 0x11);
    EXPECT_EQ(parsed.registers.lbaMid, 0xF4);
    EXPECT_EQ(parsed.registers.lbaHigh, 0x2C);
    EXPECT_EQ(parsed.registers.device, 0xA0);
    EXPECT_EQ(parsed.registers.command, 0x51);
}

// As the expectations show, byte 2 is the key (0x0B), and bytes 3 to 6 give features, status,
// device and count. Bytes 10 and 11 give lbaMid and lbaHigh.
TEST(AtaSense, FixedFormatCarriesTheRegistersInTheInformationFields)
{
    // Aborted command with status 0x58 and error 0x04, as an AHCI port answers in fixed format.
    const QByteArray sense = hexBytes("70 00 0B 04 58 40 01 0A 00 00 4F C2 00 00 00 00 00 00");
    const SenseData parsed = parseSense(reinterpret_cast<const quint8 *>(sense.constData()), sense.size());
    ASSERT_TRUE(parsed.valid);
    EXPECT_FALSE(parsed.descriptorFormat);
    EXPECT_EQ(parsed.key, 0x0B);
    ASSERT_TRUE(parsed.hasAtaRegisters);
    EXPECT_EQ(parsed.registers.features, 0x04);
    EXPECT_EQ(parsed.registers.command, 0x58);
    EXPECT_EQ(parsed.registers.device, 0x40);
    EXPECT_EQ(parsed.registers.sectorCount, 0x01);
    EXPECT_EQ(parsed.registers.lbaMid, 0x4F);
    EXPECT_EQ(parsed.registers.lbaHigh, 0xC2);
}

// A sense buffer can be valid yet carry no registers: hasAtaRegisters is false in every case.
// valid drops only for the five-byte fixed buffer and the unknown response code. In the third case
// the additional length of 6 covers less than the 14-byte descriptor, so it is not taken even
// though some of its bytes follow.
TEST(AtaSense, SenseWithoutRegistersOrCutShortGivesNone)
{
    struct Case {
        const char *name;
        const char *bytes;
        bool valid;
    };
    const Case cases[] = {
        { "illegal request, fixed", "70 00 05 00 00 00 00 0A 00 00 00 00 20 00 00 00 00 00", true },
        { "descriptor list without an ATA Return", "72 05 24 00 00 00 00 0C 00 0A 80 00 00 00 00 00 00 00 00 00",
            true },
        { "ATA Return descriptor cut by the additional length", "72 01 00 1D 00 00 00 06 09 0C 00 04 00 02 00 11",
            true },
        { "fixed format too short", "70 00 0B 04 58", false },
        { "unknown response code", "7F 00 00 00 00 00 00 00", false },
    };
    for (const Case &c : cases) {
        const QByteArray sense = hexBytes(c.bytes);
        const SenseData parsed = parseSense(reinterpret_cast<const quint8 *>(sense.constData()), sense.size());
        EXPECT_EQ(parsed.valid, c.valid) << c.name;
        EXPECT_FALSE(parsed.hasAtaRegisters) << c.name;
    }
}

TEST(AtaCompletion, DeliveryAndTransferDecideSuccess)
{
    // The last byte of each ATA Return descriptor is the status handed back: 0x50 in recovered,
    // 0x51 in aborted; illegal carries no descriptor at all.
    const QByteArray recovered = hexBytes("72 01 00 1D 00 00 00 0E 09 0C 00 00 00 00 00 00 00 4F 00 C2 00 50");
    const QByteArray aborted = hexBytes("72 0B 00 00 00 00 00 0E 09 0C 00 04 00 00 00 00 00 00 00 00 00 51");
    const QByteArray illegal = hexBytes("72 05 20 00 00 00 00 00");
    struct Case {
        const char *name;
        int ioctlResult, status, hostStatus, driverStatus;
        const QByteArray *sense;
        int length, residual;
        bool delivered;
        quint8 returnedStatus;
    };
    // A data-in command counts only when everything is clean and the residual is 0, and its status
    // is then reported as AtaStatusReady. For a non-data command, a check condition whose sense
    // holds ATA registers counts as delivered and returns the drive's status, even 0x51. The same
    // aborted sense on a data command is a failure.
    const Case cases[] = {
        { "clean data-in", 0, 0x00, 0, 0, nullptr, 512, 0, true, AtaStatusReady },
        { "short data-in", 0, 0x00, 0, 0, nullptr, 512, 512, false, 0 },
        { "no pass-through on this node", 25 /*ENOTTY*/, 0, 0, 0, nullptr, 512, 0, false, 0 },
        { "host adapter time-out", 0, 0x00, 3, 0, nullptr, 512, 0, false, 0 },
        { "driver time-out", 0, 0x00, 0, 6, nullptr, 512, 0, false, 0 },
        { "rejected by the translator", 0, 0x02, 0, 8, &illegal, 512, 512, false, 0 },
        { "drive aborted a data command", 0, 0x02, 0, 8, &aborted, 512, 512, false, 0 },
        { "non-data with registers back", 0, 0x02, 0, 8, &recovered, 0, 0, true, 0x50 },
        { "drive aborted a non-data command", 0, 0x02, 0, 8, &aborted, 0, 0, true, 0x51 },
        { "check condition without sense", 0, 0x02, 0, 0, nullptr, 0, 0, false, 0 },
        { "busy", 0, 0x08, 0, 0, nullptr, 0, 0, false, 0 },
    };
    for (const Case &c : cases) {
        ScsiCompletion completion;
        completion.ioctlResult = c.ioctlResult;
        completion.status = c.status;
        completion.hostStatus = c.hostStatus;
        completion.driverStatus = c.driverStatus;
        if (c.sense) {
            completion.sense = reinterpret_cast<const quint8 *>(c.sense->constData());
            completion.senseLength = c.sense->size();
        }
        completion.requested = c.length;
        completion.residual = c.residual;
        // The sent registers follow the length: data cases send IDENTIFY, non-data cases send the
        // return-status command.
        const AtaRegisters sent = c.length > 0 ? Identify : ReturnStatus;
        AtaRegisters returned;
        QString why;
        EXPECT_EQ(evaluateAtaPassThrough(completion, sent, c.length, returned, why), c.delivered) << c.name;
        if (c.delivered) {
            EXPECT_EQ(returned.command, c.returnedStatus) << c.name;
        } else {
            // Every undelivered case must leave a reason in why.
            EXPECT_FALSE(why.isEmpty()) << c.name;
        }
    }
}

// transferred is requested minus residual, 252 - 240 = 12; when the residual equals the request
// nothing arrived and the call fails.
TEST(AtaCompletion, ScsiDataInReportsTheBytesThatArrived)
{
    ScsiCompletion completion;
    completion.requested = 252;
    completion.residual = 240;
    int transferred = 0;
    QString why;
    ASSERT_TRUE(evaluateScsiDataIn(completion, transferred, why));
    EXPECT_EQ(transferred, 12);

    completion.residual = 252;
    EXPECT_FALSE(evaluateScsiDataIn(completion, transferred, why));
}
