/*
 * Checks the ATA command layer against a scripted DriveHandle. It covers how each sender turns
 * delivery, status, buffer contents and length into 0 or -1, and when the drive's registers flow
 * back to the caller. It also covers how the drive number picks the device register and the order
 * in which readSmartBlocks reads its two blocks. ScriptedHandle records the last registers sent
 * and answers all three transport calls through one shared reply routine, so a test steers every
 * transport by changing its public fields between calls.
 */
#include "service/disk/ata_commands.h"

#include <array>
#include <gtest/gtest.h>

namespace {

// A handle whose replies a test scripts: what it writes into the buffer and the status.
class ScriptedHandle : public DriveHandle {
public:
    // When false, every transport call returns failure before any data or registers are written.
    bool delivered = true;
    // When true, the reply fills the buffer with 1, 2, 3, ... so a test can tell a written buffer
    // from the zero-filled one it passed in.
    bool writeData = true;
    // Status byte placed in the command register of the reply; 0x50 is the value the successful
    // cases expect.
    quint8 status = 0x50;
    // Copy of the registers taken before the reply overwrites them, so tests can inspect what the
    // command layer actually sent.
    AtaRegisters lastSent;
    // Stays -1 until driveCommand runs; then holds the drive number the SMART path passed through.
    int lastDriveNumber = -1;

    // The queries report success but leave their outputs as the caller supplied them.
    bool queryGeometry(DriveGeometry &) override { return true; }
    bool queryLength(quint64 &) override { return true; }
    bool queryDeviceNumber(qint32 &) override { return true; }
    bool queryStorageDescriptor(StorageDescriptor &) override { return true; }
    bool ataPassThrough16(AtaRegisters &r, quint8 *d, int l) override { return answer(r, d, l); }
    bool driveCommand(AtaRegisters &r, int number, quint8 *d, int l) override
    {
        lastDriveNumber = number;
        return answer(r, d, l);
    }
    bool ataPassThrough12(AtaRegisters &r, quint8 *d, int l) override { return answer(r, d, l); }
    // predictFailure answers -1 and readSectors always fails; only the register-carrying
    // transports give scripted replies.
    int predictFailure(quint8 *) override { return -1; }
    bool readSectors(quint64, quint8 *, int) override { return false; }

private:
    // Shared reply for the three transports: record the request, fail if undelivered, optionally
    // fake the data, then put the status in the command register and 0x77 in lbaMid as a marker
    // showing whether the caller copied the returned registers back.
    bool answer(AtaRegisters &registers, quint8 *data, int length)
    {
        lastSent = registers;
        if (!delivered)
            return false;
        if (writeData)
            for (int i = 0; i < length; ++i)
                data[i] = static_cast<quint8>(i + 1);
        registers.command = status;
        registers.lbaMid = 0x77;
        return true;
    }
};

} // namespace

// Runs the same five scenarios against each register-taking sender; the SMART sender is wrapped in
// a lambda that fixes the drive number at 2, so all three share one function-pointer type.
TEST(AtaCommands, RegisterMethodsCheckStatusAndUntouchedBuffer)
{
    using Send = int (*)(DriveHandle &, AtaRegisters &, quint8 *, int);
    const Send methods[] = {
        sendAtaPassThrough,
        sendIdePassThrough,
        [](DriveHandle &h, AtaRegisters &r, quint8 *b, int l) { return sendSmartCommand(h, 2, r, b, l); },
    };
    for (Send send : methods) {
        ScriptedHandle handle;
        std::array<quint8, 512> buffer {};
        AtaRegisters registers = identifyDeviceRegisters();
        // Delivered, status 0x50 and data written gives 0; buffer[0] being 1 proves the handle's
        // bytes reached the caller's buffer.
        ASSERT_EQ(send(handle, registers, buffer.data(), 512), 0);
        EXPECT_EQ(handle.lastSent.command, 0xEC);
        EXPECT_EQ(buffer[0], 1);

        handle.status = 0x51; // ERR bit
        buffer.fill(0);
        EXPECT_EQ(send(handle, registers, buffer.data(), 512), -1);

        handle.status = 0x50;
        handle.writeData = false; // the drive never wrote: 0xCF and zeros remain
        buffer.fill(0);
        EXPECT_EQ(send(handle, registers, buffer.data(), 512), send == methods[2] ? 0 : -1)
            << "only the pass-through methods check for an untouched buffer";

        handle.delivered = false;
        EXPECT_EQ(send(handle, registers, buffer.data(), 512), -1);

        handle.delivered = true;
        handle.writeData = true;
        // The handle would succeed here, so the -1 for a 600-byte buffer comes from the length
        // alone.
        std::array<quint8, 600> large {};
        EXPECT_EQ(send(handle, registers, large.data(), 600), -1);
    }
}

// After success the caller's registers hold the drive's reply (lbaMid 0x77); after a failing
// status they keep what was sent, lbaMid 0x4F as smartReadDataRegisters set it.
TEST(AtaCommands, PassThroughReturnsRegistersOnSuccessOnly)
{
    ScriptedHandle handle;
    std::array<quint8, 512> buffer {};
    AtaRegisters registers = smartReadDataRegisters();
    ASSERT_EQ(sendAtaPassThrough(handle, registers, buffer.data(), 512), 0);
    EXPECT_EQ(registers.lbaMid, 0x77);
    handle.status = 0x41;
    AtaRegisters kept = smartReadDataRegisters();
    EXPECT_EQ(sendAtaPassThrough(handle, kept, buffer.data(), 512), -1);
    EXPECT_EQ(kept.lbaMid, 0x4F);
}

// An odd drive number (3) gives device 0xB0 and an even one (4) gives 0xA0, while the number
// itself is passed unchanged to driveCommand.
TEST(AtaCommands, SmartCommandSelectsDeviceByParity)
{
    ScriptedHandle handle;
    std::array<quint8, 512> buffer {};
    AtaRegisters registers = smartReadDataRegisters();
    sendSmartCommand(handle, 3, registers, buffer.data(), 512);
    EXPECT_EQ(handle.lastSent.device, 0xB0);
    EXPECT_EQ(handle.lastDriveNumber, 3);
    EXPECT_EQ(registers.lbaMid, 0x4F) << "only a return-status command hands registers back";
    sendSmartCommand(handle, 4, registers, buffer.data(), 512);
    EXPECT_EQ(handle.lastSent.device, 0xA0);
}

// The second argument picks the access method. 0 reads data then thresholds, so the last features
// byte is 0xD1. -1 succeeds without needing the drive. 3 fails, and 2 stops at the failed data
// read (features 0xD0).
TEST(AtaCommands, ReadSmartBlocksByMethod)
{
    ScriptedHandle handle;
    std::array<quint8, 512> data {};
    std::array<quint8, 512> thresholds {};
    EXPECT_TRUE(readSmartBlocks(handle, 0, 0, data.data(), thresholds.data()));
    EXPECT_EQ(handle.lastSent.features, 0xD1) << "thresholds follow a successful data read";
    EXPECT_TRUE(readSmartBlocks(handle, -1, 0, data.data(), thresholds.data()));
    // data[0] still held 1 from the previous call, so the 0 shows method -1 clears the block
    // itself.
    EXPECT_EQ(data[0], 0) << "no access method: an all-zero data block";
    EXPECT_FALSE(readSmartBlocks(handle, 3, 0, data.data(), thresholds.data())) << "the storage query failed";
    handle.status = 0x51;
    EXPECT_FALSE(readSmartBlocks(handle, 2, 0, data.data(), thresholds.data()));
    EXPECT_EQ(handle.lastSent.features, 0xD0) << "no threshold read after a failed data read";
}
