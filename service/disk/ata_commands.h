// The four ways of sending an ATA command to a drive, with the checks the service trusts a
// reply only after: the status register's error bit and an untouched reply buffer.
#pragma once

#include "platform/drive_access.h"

// The service's command register blocks.
AtaRegisters identifyDeviceRegisters();
AtaRegisters smartReadDataRegisters();
AtaRegisters smartReadThresholdsRegisters();

enum AccessMethod : qint32 {
    NoAccessMethod = -1,
    AtaPassThroughMethod = 0,
    SmartCommandMethod = 1,
    IdePassThroughMethod = 2,
    StorageQueryMethod = 3,
};

// Each returns 0 on success (registers then hold the returned block) and -1 on failure; a
// positive length reads that many bytes (at most 512) into buffer.
int sendAtaPassThrough(DriveHandle &handle, AtaRegisters &registers, quint8 *buffer, int length);
int sendSmartCommand(DriveHandle &handle, int driveNumber, AtaRegisters &registers, quint8 *buffer, int length);
int sendIdePassThrough(DriveHandle &handle, AtaRegisters &registers, quint8 *buffer, int length);
// A 512-byte IDENTIFY block built from the storage descriptor; 0 or -1.
int identifyFromStorageQuery(DriveHandle &handle, quint8 *buffer);
// -1 when the query fails, else 1 when the drive predicts a failure and 0 when not.
int readPredictFailureData(DriveHandle &handle, quint8 *buffer);

AtaRegisters smartReturnStatusRegisters();
AtaRegisters checkPowerModeRegisters();

// Reads the S.M.A.R.T. data block, and the threshold block when `thresholds` is given, by the
// drive's access method. Method 3 has no thresholds (left zero); method -1 reads nothing and
// succeeds with a zero data block. Both buffers are cleared first. When `failurePrediction` is
// given it receives the drive's own verdict: 1 when RETURN STATUS reports a threshold exceeded
// (methods 0 to 2) or the failure-prediction query predicts a failure (method 3), 0 when not,
// -1 when the drive did not say.
bool readSmartBlocks(DriveHandle &handle, int accessMethod, int driveNumber, quint8 *data, quint8 *thresholds,
    int *failurePrediction = nullptr);

// CHECK POWER MODE by the drive's access method (0 to 2): true when the drive reports standby
// (sector count 0x00). A drive that does not answer, or method 3 or -1, counts as awake.
bool driveInStandby(DriveHandle &handle, int accessMethod, int driveNumber);
