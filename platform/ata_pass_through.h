// Byte layouts of ATA commands sent through SCSI (ATA PASS-THROUGH (16) and (12)) and through
// the legacy drive-command interface, and the reading of what comes back: sense data with the
// drive's registers and the SCSI completion that says whether the command got through.
#pragma once

#include "platform/drive_access.h"

#include <QString>
#include <array>

using AtaCdb16 = std::array<quint8, 16>;
using AtaCdb12 = std::array<quint8, 12>;
using DriveCommandHeader = std::array<quint8, 4>;

// A positive length is a PIO data-in transfer of length / 512 blocks, sent without CK_COND
// (the registers of a clean data command are not needed, and some translators garble them);
// zero is a non-data command with CK_COND so that the registers come back in the sense data.
AtaCdb16 ataPassThrough16Cdb(const AtaRegisters &registers, int length);
AtaCdb12 ataPassThrough12Cdb(const AtaRegisters &registers, int length);

// The 4-byte head of the legacy drive-command buffer: command, sector number (LBA low for
// S.M.A.R.T., else the sector count), features, number of 512-byte blocks to read.
DriveCommandHeader driveCommandHeader(const AtaRegisters &registers, int length);
// The registers after a completed legacy drive command. Only a non-data command gets status,
// error and count back in the header; a data command that completed without error did so
// with a clean status.
AtaRegisters driveCommandResult(const DriveCommandHeader &header, const AtaRegisters &sent, int length);

// The status register the drive leaves after a clean command: ready, seek complete.
constexpr quint8 AtaStatusReady = 0x50;
constexpr quint8 AtaStatusError = 0x01;

struct SenseData {
    bool valid = false;
    bool descriptorFormat = false;
    int key = 0;
    int asc = 0;
    int ascq = 0;
    bool hasAtaRegisters = false;
    AtaRegisters registers; // features = error register, command = status register
};

// Reads descriptor-format (0x72/0x73, the ATA Return descriptor found anywhere in the list)
// and fixed-format (0x70/0x71) sense data.
SenseData parseSense(const quint8 *sense, int length);

// What the SCSI layer reported for one pass-through command.
struct ScsiCompletion {
    int ioctlResult = 0; // 0, or the errno of a failed call
    int status = 0; // SCSI status byte
    int hostStatus = 0;
    int driverStatus = 0;
    const quint8 *sense = nullptr;
    int senseLength = 0; // bytes of sense data written
    int requested = 0; // data bytes asked for
    int residual = 0; // data bytes not transferred
};

// Whether an ATA pass-through command was delivered and, for a data command, transferred in
// full. `returned` gets the registers from the sense data, or the sent block with a clean
// status when the command completed without sense. `why` says what failed.
bool evaluateAtaPassThrough(
    const ScsiCompletion &completion, const AtaRegisters &sent, int length, AtaRegisters &returned, QString &why);

// Whether a plain SCSI data-in command (INQUIRY, LOG SENSE) succeeded; `transferred` gets the
// bytes that arrived.
bool evaluateScsiDataIn(const ScsiCompletion &completion, int &transferred, QString &why);
