// Decoding of ATA IDENTIFY blocks and storage descriptors into a drive's identity.
#pragma once

#include "platform/drive_access.h"
#include "service/disk/drive_record.h"

#include <QString>

// An IDENTIFY text field: two characters per word, high byte first; at most 64 bytes are
// taken, and leading and trailing white space is dropped.
QString copyAtaString(const quint8 *source, int length);

struct AtaVersion {
    qint32 major = 0;
    QString text;
};
// The ATA standard from IDENTIFY word 80 (major version bits) and word 81 (minor code).
AtaVersion ataVersionFromWords(quint16 word80, quint16 word81);

quint16 identifyWord(const quint8 *block, int word);

// Model, serial and firmware from the storage descriptor: model is "vendor product" (trimmed)
// or the product alone, firmware the trimmed revision, serial as given.
void applyStorageDescriptor(DriveRecord &drive, const StorageDescriptor &descriptor);
// Model, serial, firmware and ATA version from a 512-byte IDENTIFY block, with the descriptor's
// model and firmware taking precedence and a non-empty IDENTIFY serial replacing the descriptor's.
void applyIdentifyBlock(DriveRecord &drive, const quint8 *block);
// The IDENTIFY block of a drive that answers only the storage query: model and firmware from the
// descriptor and a fixed set of capability words (ATA major version 3).
void buildIdentifyFromDescriptor(const StorageDescriptor &descriptor, quint8 *block);
