// One open simulated drive: answers queries, ATA commands and sector reads from its description.
#pragma once

#include "platform/drive_access.h"
#include "platform/simulated_machine_description.h"

#include <QFile>
#include <condition_variable>
#include <mutex>

class SimulatedDriveHandle final : public DriveHandle {
public:
    // The handle keeps the description as it was when the drive was opened.
    explicit SimulatedDriveHandle(const SimulatedDrive &drive);

    bool queryGeometry(DriveGeometry &geometry) override;
    bool queryLength(quint64 &bytes) override;
    bool queryDeviceNumber(qint32 &number) override;
    bool queryStorageDescriptor(StorageDescriptor &descriptor) override;

    bool ataPassThrough16(AtaRegisters &registers, quint8 *data, int length) override;
    bool driveCommand(AtaRegisters &registers, int driveNumber, quint8 *data, int length) override;
    bool ataPassThrough12(AtaRegisters &registers, quint8 *data, int length) override;
    int predictFailure(quint8 *block) override;

    bool readSectors(quint64 firstSector, quint8 *buffer, int bytes) override;

    void cancel() override;

private:
    bool runCommand(int method, AtaRegisters &registers, quint8 *data, int length);
    // The hanging reader: waits for cancel() or hangSeconds; the command then fails.
    void hang();
    bool touchesUnreadableSector(quint64 first, quint64 last) const;
    void readImage(quint64 offset, quint8 *buffer, int bytes);
    // Adds one to the drive's read counter file, when it has one.
    void countSmartRead() const;

    const SimulatedDrive m_drive;
    std::mutex m_cancelMutex;
    std::condition_variable m_cancelled;
    bool m_cancelRequested = false;
    QFile m_image;
};
