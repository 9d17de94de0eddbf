// CHECK POWER MODE and RETURN STATUS as the refresh asks them, by every register-block method.
#include "service/disk/ata_commands.h"

#include <array>
#include <gtest/gtest.h>

namespace {

// Answers CHECK POWER MODE with `mode` and RETURN STATUS with `statusMid`/`statusHigh`; with handsBack false the
// registers come back as sent, as from a path that returns none.
class ModeHandle : public DriveHandle {
public:
    // The defaults answer "active" (0xFF) and the 4F/C2 status that the prediction test reads as
    // "no failure".
    quint8 mode = 0xFF;
    quint8 statusMid = 0x4F;
    quint8 statusHigh = 0xC2;
    bool handsBack = true;
    int commands = 0;

    bool queryGeometry(DriveGeometry &) override { return true; }
    bool queryLength(quint64 &) override { return true; }
    bool queryDeviceNumber(qint32 &) override { return true; }
    bool queryStorageDescriptor(StorageDescriptor &) override { return true; }
    // The three register paths share answer, so they count commands and reply the same way.
    bool ataPassThrough16(AtaRegisters &r, quint8 *d, int l) override { return answer(r, d, l); }
    bool driveCommand(AtaRegisters &r, int, quint8 *d, int l) override { return answer(r, d, l); }
    bool ataPassThrough12(AtaRegisters &r, quint8 *d, int l) override { return answer(r, d, l); }
    // This always reports 1, the prediction that method 3 is expected to give.
    int predictFailure(quint8 *) override { return 1; }
    bool readSectors(quint64, quint8 *, int) override { return false; }

private:
    bool answer(AtaRegisters &registers, quint8 *data, int length)
    {
        ++commands;
        // The data buffer is filled with 1s, so a read always returns a non-empty block.
        for (int i = 0; i < length; ++i)
            data[i] = 1;
        // When no registers come back, the command byte stays as sent, and the power mode stays
        // unset.
        if (!handsBack)
            return true;
        // 0xE5 is CHECK POWER MODE; its reply mode goes in the sector count. B0 with features DA
        // is RETURN STATUS, answered in LBA mid and high.
        if (registers.command == 0xE5)
            registers.sectorCount = mode;
        if (registers.command == 0xB0 && registers.features == 0xDA) {
            registers.lbaMid = statusMid;
            registers.lbaHigh = statusHigh;
        }
        // Only answered registers carry 0x50 in the command byte, so a caller can tell them apart
        // from registers returned as sent.
        registers.command = 0x50;
        return true;
    }
};

} // namespace

TEST(PowerMode, StandbyOnlyWhenTheDriveSaysSo)
{
    for (int method : { 0, 1, 2 }) {
        ModeHandle handle;
        handle.mode = 0x00;
        // Mode 0x00 means standby and 0x80 does not; when no registers come back, the drive is
        // read instead of skipped.
        EXPECT_TRUE(driveInStandby(handle, method, 0)) << method;
        handle.mode = 0x80;
        EXPECT_FALSE(driveInStandby(handle, method, 0)) << method;
        handle.mode = 0x00;
        handle.handsBack = false;
        EXPECT_FALSE(driveInStandby(handle, method, 0))
            << "no registers back: read rather than skip, method " << method;
    }
    ModeHandle handle;
    handle.mode = 0x00;
    // Methods 3 and -1 send no register commands and never report standby, so the command count
    // stays 0.
    EXPECT_FALSE(driveInStandby(handle, 3, 0));
    EXPECT_FALSE(driveInStandby(handle, -1, 0));
    EXPECT_EQ(handle.commands, 0) << "methods without register commands are not asked";
}

TEST(PowerMode, ReturnStatusGivesTheFailurePrediction)
{
    std::array<quint8, 512> data {};
    std::array<quint8, 512> thresholds {};
    const struct {
        quint8 mid, high;
        int expected;
    } cases[] = { { 0x4F, 0xC2, 0 }, { 0xF4, 0x2C, 1 }, { 0x12, 0x34, -1 } };
    for (int method : { 0, 1, 2 }) {
        for (const auto &c : cases) {
            ModeHandle handle;
            handle.statusMid = c.mid;
            handle.statusHigh = c.high;
            // Starting at 99 shows that readSmartBlocks wrote a prediction in every case.
            int prediction = 99;
            ASSERT_TRUE(readSmartBlocks(handle, method, 0, data.data(), thresholds.data(), &prediction));
            EXPECT_EQ(prediction, c.expected) << method;
        }
    }
    ModeHandle handle;
    int prediction = 99;
    ASSERT_TRUE(readSmartBlocks(handle, 3, 0, data.data(), thresholds.data(), &prediction));
    EXPECT_EQ(prediction, 1) << "method 3's query carries the prediction";
}
