/*
 * Builds the ATA register blocks the service sends and carries them to a drive by one of three
 * register-block senders or by the storage query. Every register-block sender goes through
 * sendChecked, which refuses a length over AtaBlockSize, a failed transfer and a returned error
 * bit; the pass-through senders also refuse a reply buffer the drive never wrote. readSmartBlocks
 * and driveInStandby pick the sender from the drive's access method, and register-only commands go
 * through sendByMethod with no buffer.
 */
#include "service/disk/ata_commands.h"

#include "service/disk/identify_data.h"

#include <cstring>

namespace {

// Written into byte 0 before a transfer; only a buffer whose other bytes were already zero can
// later be recognised as untouched, so callers clear their buffers first.
constexpr quint8 UntouchedMarker = 0xCF;
constexpr quint8 StatusError = 0x01;

// The SMART register block the SMART commands share; they differ only in features, and
// return-status then clears the count and low LBA.
AtaRegisters smartRegisters(quint8 features)
{
    AtaRegisters registers;
    registers.features = features;
    registers.sectorCount = 0x01;
    registers.lbaLow = 0x01;
    registers.lbaMid = 0x4F;
    registers.lbaHigh = 0xC2;
    registers.command = 0xB0;
    return registers;
}

// A reply buffer that still holds only the marker was never written by the drive.
bool untouched(const quint8 *buffer, int length)
{
    // A length of zero or less counts as written, so a register-only command is never refused
    // here; a reply of CF followed by 511 zero bytes is refused, while any nonzero byte after the
    // first is accepted.
    if (length <= 0 || buffer[0] != UntouchedMarker)
        return false;
    for (int i = 1; i < length; ++i)
        if (buffer[i] != 0)
            return false;
    return true;
}

using Transfer = bool (*)(DriveHandle &, AtaRegisters &, quint8 *, int, int);

// StatusOnly skips both the marker write and the untouched check, so only the transfer and the
// status bit decide.
enum class ReplyCheck { StatusAndBuffer, StatusOnly };

// The common checks of the register-block methods. The pass-through methods also refuse a reply
// buffer the drive never wrote; the command interface reports its driver's error alone.
int sendChecked(DriveHandle &handle, AtaRegisters &registers, quint8 *buffer, int length, int driveNumber,
    Transfer transfer, ReplyCheck check = ReplyCheck::StatusAndBuffer)
{
    // An oversized length is refused before anything is sent or written into the buffer.
    if (length > AtaBlockSize)
        return -1;
    const bool checkBuffer = check == ReplyCheck::StatusAndBuffer;
    if (checkBuffer && length > 0)
        buffer[0] = UntouchedMarker;
    // The transfer works on a copy, so after any failure the caller's registers still hold what
    // was sent.
    AtaRegisters returned = registers;
    if (!transfer(handle, returned, buffer, length, driveNumber))
        return -1;
    if (returned.command & StatusError)
        return -1;
    if (checkBuffer && untouched(buffer, length))
        return -1;
    registers = returned;
    return 0;
}

} // namespace

AtaRegisters identifyDeviceRegisters()
{
    AtaRegisters registers;
    registers.sectorCount = 0x01;
    registers.command = 0xEC;
    return registers;
}

AtaRegisters smartReadDataRegisters()
{
    return smartRegisters(0xD0);
}

AtaRegisters smartReadThresholdsRegisters()
{
    return smartRegisters(0xD1);
}

AtaRegisters smartReturnStatusRegisters()
{
    AtaRegisters registers = smartRegisters(0xDA);
    registers.sectorCount = 0;
    registers.lbaLow = 0;
    return registers;
}

AtaRegisters checkPowerModeRegisters()
{
    AtaRegisters registers;
    registers.command = 0xE5;
    // The drive overwrites the count with its mode; a path that hands back no registers leaves 0xFF, "active",
    // so such a drive is read rather than taken for asleep for ever.
    registers.sectorCount = 0xFF;
    return registers;
}

int sendAtaPassThrough(DriveHandle &handle, AtaRegisters &registers, quint8 *buffer, int length)
{
    return sendChecked(handle, registers, buffer, length, 0,
        [](DriveHandle &h, AtaRegisters &r, quint8 *b, int l, int) { return h.ataPassThrough16(r, b, l); });
}

// A copy receives the device byte: drive number 3 sends 0xB0 and drive number 2 sends 0xA0. For
// other commands the caller's registers stay unchanged, even on success.
int sendSmartCommand(DriveHandle &handle, int driveNumber, AtaRegisters &registers, quint8 *buffer, int length)
{
    // The command interface selects master or slave by the drive number's parity.
    AtaRegisters sent = registers;
    sent.device = (driveNumber & 1) ? 0xB0 : 0xA0;
    const int result = sendChecked(
        handle, sent, buffer, length, driveNumber,
        [](DriveHandle &h, AtaRegisters &r, quint8 *b, int l, int number) { return h.driveCommand(r, number, b, l); },
        ReplyCheck::StatusOnly);
    // Only a return-status command (features 0xDA) and CHECK POWER MODE hand their registers back.
    if (result == 0 && (registers.features == 0xDA || registers.command == 0xE5))
        registers = sent;
    return result;
}

int sendIdePassThrough(DriveHandle &handle, AtaRegisters &registers, quint8 *buffer, int length)
{
    return sendChecked(handle, registers, buffer, length, 0,
        [](DriveHandle &h, AtaRegisters &r, quint8 *b, int l, int) { return h.ataPassThrough12(r, b, l); });
}

int identifyFromStorageQuery(DriveHandle &handle, quint8 *buffer)
{
    StorageDescriptor descriptor;
    if (!handle.queryStorageDescriptor(descriptor))
        return -1;
    buildIdentifyFromDescriptor(descriptor, buffer);
    return 0;
}

int readPredictFailureData(DriveHandle &handle, quint8 *buffer)
{
    return handle.predictFailure(buffer);
}

namespace {

// Declared ahead of its definition because readSmartBlocks calls it first.
bool readSmartBlockPair(DriveHandle &handle, int accessMethod, int driveNumber, quint8 *data, quint8 *thresholds);

// Sends a register-only command by a register-block method; 0 and the returned registers, or -1.
int sendByMethod(DriveHandle &handle, int accessMethod, int driveNumber, AtaRegisters &registers)
{
    switch (accessMethod) {
    case AtaPassThroughMethod:
        return sendAtaPassThrough(handle, registers, nullptr, 0);
    case SmartCommandMethod:
        return sendSmartCommand(handle, driveNumber, registers, nullptr, 0);
    case IdePassThroughMethod:
        return sendIdePassThrough(handle, registers, nullptr, 0);
    default:
        return -1;
    }
}

// RETURN STATUS leaves F4/2C in LBA mid/high when a threshold is exceeded, 4F/C2 when not.
int returnStatusPrediction(DriveHandle &handle, int accessMethod, int driveNumber)
{
    AtaRegisters registers = smartReturnStatusRegisters();
    // A failed send and any signature pair other than the two known ones both give -1, meaning the
    // drive did not say.
    if (sendByMethod(handle, accessMethod, driveNumber, registers) != 0)
        return -1;
    if (registers.lbaMid == 0xF4 && registers.lbaHigh == 0x2C)
        return 1;
    if (registers.lbaMid == 0x4F && registers.lbaHigh == 0xC2)
        return 0;
    return -1;
}

} // namespace

bool driveInStandby(DriveHandle &handle, int accessMethod, int driveNumber)
{
    AtaRegisters registers = checkPowerModeRegisters();
    // Standby only when the send succeeded and the returned count is 0x00; a failed send counts as
    // awake.
    return sendByMethod(handle, accessMethod, driveNumber, registers) == 0 && registers.sectorCount == 0x00;
}

bool readSmartBlocks(
    DriveHandle &handle, int accessMethod, int driveNumber, quint8 *data, quint8 *thresholds, int *failurePrediction)
{
    // Reset first so that every failing path leaves -1 rather than a stale verdict.
    if (failurePrediction)
        *failurePrediction = -1;
    if (accessMethod == StorageQueryMethod) {
        std::memset(data, 0, AtaBlockSize);
        if (thresholds)
            std::memset(thresholds, 0, AtaBlockSize);
        // For method 3 one query both fills the data block and yields the prediction; the
        // thresholds stay zero.
        const int predicted = readPredictFailureData(handle, data);
        if (failurePrediction)
            *failurePrediction = predicted;
        return predicted >= 0;
    }
    const bool read = readSmartBlockPair(handle, accessMethod, driveNumber, data, thresholds);
    // The prediction is a separate RETURN STATUS command, sent only after the blocks were read; if
    // it fails, the prediction is -1 but the read still succeeds.
    if (read && failurePrediction)
        *failurePrediction = returnStatusPrediction(handle, accessMethod, driveNumber);
    return read;
}

namespace {

bool readSmartBlockPair(DriveHandle &handle, int accessMethod, int driveNumber, quint8 *data, quint8 *thresholds)
{
    std::memset(data, 0, AtaBlockSize);
    if (thresholds)
        std::memset(thresholds, 0, AtaBlockSize);
    AtaRegisters readData = smartReadDataRegisters();
    AtaRegisters readThresholds = smartReadThresholdsRegisters();
    switch (accessMethod) {
    case AtaPassThroughMethod:
        // The threshold block is requested only after the data block succeeded; a null thresholds
        // pointer skips it.
        return sendAtaPassThrough(handle, readData, data, AtaBlockSize) == 0
            && (!thresholds || sendAtaPassThrough(handle, readThresholds, thresholds, AtaBlockSize) == 0);
    case SmartCommandMethod:
        return sendSmartCommand(handle, driveNumber, readData, data, AtaBlockSize) == 0
            && (!thresholds || sendSmartCommand(handle, driveNumber, readThresholds, thresholds, AtaBlockSize) == 0);
    case IdePassThroughMethod:
        return sendIdePassThrough(handle, readData, data, AtaBlockSize) == 0
            && (!thresholds || sendIdePassThrough(handle, readThresholds, thresholds, AtaBlockSize) == 0);
    case StorageQueryMethod:
        return readPredictFailureData(handle, data) >= 0;
    // Any other method, including -1, reports success with the zeroed data block.
    default:
        return true;
    }
}

} // namespace
