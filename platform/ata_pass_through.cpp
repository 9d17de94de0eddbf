// ATA PASS-THROUGH and legacy drive-command packing, and the reading of sense data.
#include "platform/ata_pass_through.h"

namespace {

constexpr quint8 AtaPassThrough16Opcode = 0x85;
constexpr quint8 AtaPassThrough12Opcode = 0xA1;
// The protocol field sits in bits 1 to 4 of CDB byte 1, hence the shift: 3 is non-data, 4 is PIO
// data-in.
constexpr quint8 ProtocolNonData = 3 << 1;
constexpr quint8 ProtocolPioDataIn = 4 << 1;
// Byte 2: T_DIR from the device, length in 512-byte blocks, taken from the count field.
constexpr quint8 TransferInBlocksByCount = 0x08 | 0x04 | 0x02;
// CK_COND: asks for the registers in the sense data even when the command succeeds.
constexpr quint8 CheckCondition = 0x20;
constexpr quint8 SmartCommand = 0xB0;

// SCSI status values, compared after the low bit of the status byte is masked off.
constexpr int ScsiGood = 0x00;
constexpr int ScsiCheckCondition = 0x02;
// A driver status that only says sense data is present still counts as delivered.
constexpr int DriverSense = 0x08;
constexpr int SenseNoSense = 0x0;
constexpr int SenseRecoveredError = 0x1;
constexpr int SenseAbortedCommand = 0xB;
constexpr quint8 AtaReturnDescriptor = 0x09;

quint8 protocolByte(int length)
{
    // Example: a length of 512 gives byte 1 = 0x08 and byte 2 = 0x0E. A length of 0 gives 0x06 and
    // 0x20.
    return length > 0 ? ProtocolPioDataIn : ProtocolNonData;
}

quint8 transferByte(int length)
{
    return length > 0 ? TransferInBlocksByCount : CheckCondition;
}

AtaRegisters cleanCompletion(const AtaRegisters &sent)
{
    // Used when the drive sent no registers back: error 0, status ready, and every other register
    // as sent.
    AtaRegisters returned = sent;
    returned.features = 0;
    returned.command = AtaStatusReady;
    return returned;
}

bool completedWithoutError(int key)
{
    // No Sense and Recovered Error are the sense keys treated as success.
    return key == SenseNoSense || key == SenseRecoveredError;
}

// The checks every SG_IO command shares: the call, the host adapter and the driver.
bool transportDelivered(const ScsiCompletion &completion, QString &why)
{
    if (completion.ioctlResult != 0) {
        why = QStringLiteral("SG_IO failed: %1").arg(qt_error_string(completion.ioctlResult));
        return false;
    }
    if (completion.hostStatus != 0) {
        why = QStringLiteral("host status 0x%1").arg(completion.hostStatus, 0, 16);
        return false;
    }
    // Only the low nibble is checked; higher bits are ignored. The message still prints the full
    // value.
    const int driver = completion.driverStatus & 0x0F;
    if (driver != 0 && driver != DriverSense) {
        why = QStringLiteral("driver status 0x%1").arg(completion.driverStatus, 0, 16);
        return false;
    }
    return true;
}

QString senseText(const SenseData &sense)
{
    // Example: key 5, ASC 0x24, ASCQ 0 gives "sense key 0x5, ASC 0x24, ASCQ 0x00".
    return QStringLiteral("sense key 0x%1, ASC 0x%2, ASCQ 0x%3")
        .arg(sense.key, 0, 16)
        .arg(sense.asc, 2, 16, QLatin1Char('0'))
        .arg(sense.ascq, 2, 16, QLatin1Char('0'));
}

QString registerText(const AtaRegisters &registers)
{
    return QStringLiteral("status 0x%1, error 0x%2")
        .arg(registers.command, 2, 16, QLatin1Char('0'))
        .arg(registers.features, 2, 16, QLatin1Char('0'));
}

} // namespace

AtaCdb16 ataPassThrough16Cdb(const AtaRegisters &registers, int length)
{
    AtaCdb16 cdb {};
    cdb[0] = AtaPassThrough16Opcode;
    cdb[1] = protocolByte(length); // EXTEND 0: the 28-bit register set
    cdb[2] = transferByte(length);
    // Each register goes into the low byte of its two-byte field. The high bytes 3, 5, 7, 9 and 11
    // stay zero from the value initialisation.
    cdb[4] = registers.features;
    cdb[6] = registers.sectorCount;
    cdb[8] = registers.lbaLow;
    cdb[10] = registers.lbaMid;
    cdb[12] = registers.lbaHigh;
    cdb[13] = registers.device;
    cdb[14] = registers.command;
    return cdb;
}

AtaCdb12 ataPassThrough12Cdb(const AtaRegisters &registers, int length)
{
    // The 12-byte form has one byte per register, in bytes 3 to 9 in the same order.
    AtaCdb12 cdb {};
    cdb[0] = AtaPassThrough12Opcode;
    cdb[1] = protocolByte(length);
    cdb[2] = transferByte(length);
    cdb[3] = registers.features;
    cdb[4] = registers.sectorCount;
    cdb[5] = registers.lbaLow;
    cdb[6] = registers.lbaMid;
    cdb[7] = registers.lbaHigh;
    cdb[8] = registers.device;
    cdb[9] = registers.command;
    return cdb;
}

DriveCommandHeader driveCommandHeader(const AtaRegisters &registers, int length)
{
    // The kernel fills LBA mid and high of a S.M.A.R.T. command itself and takes its count
    // from the block count; for other commands the second byte is the count register.
    const quint8 second = registers.command == SmartCommand ? registers.lbaLow : registers.sectorCount;
    // Example: a S.M.A.R.T. read of 512 bytes gives {0xB0, LBA low, features, 1}. A non-data
    // command asks for 0 blocks.
    return { registers.command, second, registers.features, quint8(length > 0 ? length / AtaBlockSize : 0) };
}

AtaRegisters driveCommandResult(const DriveCommandHeader &header, const AtaRegisters &sent, int length)
{
    // After a data command the header is not read back, so a clean completion is assumed.
    if (length > 0)
        return cleanCompletion(sent);
    AtaRegisters returned = sent;
    // After a non-data command, header bytes 0 to 2 hold status, error and count.
    returned.command = header[0];
    returned.features = header[1];
    returned.sectorCount = header[2];
    return returned;
}

SenseData parseSense(const quint8 *sense, int length)
{
    SenseData parsed;
    if (!sense || length < 1)
        return parsed;
    // Masking with 0x7F drops the VALID bit, so 0xF0 and 0x70 read alike.
    const int responseCode = sense[0] & 0x7F;
    if (responseCode == 0x72 || responseCode == 0x73) {
        if (length < 8)
            return parsed;
        parsed.valid = true;
        parsed.descriptorFormat = true;
        parsed.key = sense[1] & 0x0F;
        parsed.asc = sense[2];
        parsed.ascq = sense[3];
        // Byte 7 is the additional length. The scan stops at that end or at the bytes actually
        // written, whichever is first.
        const int end = qMin(length, 8 + int(sense[7]));
        // Each descriptor is a code byte, a length byte and a body. The walk stops at the first
        // descriptor that would run past the end. Example: an ATA Return descriptor with length
        // 0x0C fills bytes 8 to 21.
        for (int at = 8; at + 2 <= end;) {
            const int code = sense[at];
            const int bodyLength = sense[at + 1];
            if (at + 2 + bodyLength > end)
                break;
            if (code == AtaReturnDescriptor && bodyLength >= 0x0C) {
                const quint8 *d = sense + at;
                parsed.hasAtaRegisters = true;
                // Only the low bytes of the descriptor's register pairs are taken. The extended
                // high bytes are ignored.
                parsed.registers.features = d[3];
                parsed.registers.sectorCount = d[5];
                parsed.registers.lbaLow = d[7];
                parsed.registers.lbaMid = d[9];
                parsed.registers.lbaHigh = d[11];
                parsed.registers.device = d[12];
                parsed.registers.command = d[13];
                break;
            }
            at += 2 + bodyLength;
        }
    } else if (responseCode == 0x70 || responseCode == 0x71) {
        // Fixed format needs at least 14 bytes, because ASC and ASCQ are bytes 12 and 13.
        if (length < 14)
            return parsed;
        parsed.valid = true;
        parsed.key = sense[2] & 0x0F;
        parsed.asc = sense[12];
        parsed.ascq = sense[13];
        // The information and command-specific fields carry the registers when the
        // translator says so (00/1D) or when it reports the drive's abort.
        if ((parsed.asc == 0x00 && parsed.ascq == 0x1D) || parsed.key == SenseAbortedCommand) {
            parsed.hasAtaRegisters = true;
            // The registers are spread over the information field (bytes 3 to 6) and the
            // command-specific field (bytes 9 to 11).
            parsed.registers.features = sense[3];
            parsed.registers.command = sense[4];
            parsed.registers.device = sense[5];
            parsed.registers.sectorCount = sense[6];
            parsed.registers.lbaLow = sense[9];
            parsed.registers.lbaMid = sense[10];
            parsed.registers.lbaHigh = sense[11];
        }
    }
    return parsed;
}

bool evaluateAtaPassThrough(
    const ScsiCompletion &completion, const AtaRegisters &sent, int length, AtaRegisters &returned, QString &why)
{
    if (!transportDelivered(completion, why))
        return false;
    const SenseData sense = parseSense(completion.sense, completion.senseLength);
    // The low bit of the status byte is dropped before comparing.
    const int status = completion.status & 0xFE;
    if (status == ScsiGood) {
        // With CK_COND set, GOOD carries the registers in the sense data. Without them, a clean
        // completion is assumed.
        returned = sense.hasAtaRegisters ? sense.registers : cleanCompletion(sent);
    } else if (status == ScsiCheckCondition) {
        if (!sense.valid) {
            why = QStringLiteral("check condition without readable sense data");
            return false;
        }
        // Registers found in the sense data are accepted whatever the sense key, so the caller can
        // read the status and error of a non-data command.
        if (sense.hasAtaRegisters) {
            returned = sense.registers;
        } else if (completedWithoutError(sense.key)) {
            returned = cleanCompletion(sent);
        } else {
            why = senseText(sense);
            return false;
        }
        // The drive answered but refused a data command: nothing worth reading came back.
        if (length > 0 && !completedWithoutError(sense.key)) {
            why = QStringLiteral("drive reported %1 (%2)").arg(registerText(returned), senseText(sense));
            return false;
        }
    } else {
        // Any other status, such as BUSY, fails with the raw status byte.
        why = QStringLiteral("SCSI status 0x%1").arg(completion.status, 2, 16, QLatin1Char('0'));
        return false;
    }
    if (length > 0) {
        // A data command must arrive in full. Example: 512 requested with a residual of 0 gives
        // 512; any shortfall fails.
        const int transferred = completion.requested - completion.residual;
        if (transferred != length) {
            why = QStringLiteral("%1 of %2 bytes transferred").arg(transferred).arg(length);
            return false;
        }
    }
    return true;
}

bool evaluateScsiDataIn(const ScsiCompletion &completion, int &transferred, QString &why)
{
    if (!transportDelivered(completion, why))
        return false;
    const int status = completion.status & 0xFE;
    if (status == ScsiCheckCondition) {
        // Sense data is read only on CHECK CONDITION. Sense that arrives with GOOD is ignored.
        const SenseData sense = parseSense(completion.sense, completion.senseLength);
        if (!sense.valid || !completedWithoutError(sense.key)) {
            why = sense.valid ? senseText(sense) : QStringLiteral("check condition without readable sense data");
            return false;
        }
    } else if (status != ScsiGood) {
        why = QStringLiteral("SCSI status 0x%1").arg(completion.status, 2, 16, QLatin1Char('0'));
        return false;
    }
    transferred = completion.requested - completion.residual;
    // Unlike the pass-through check, a short transfer is accepted here. Only zero, or more than
    // was requested (a negative residual), fails.
    if (transferred <= 0 || transferred > completion.requested) {
        why = QStringLiteral("no data transferred");
        return false;
    }
    return true;
}
