// The ATA Information page (VPD page 0x89) that a SCSI-to-ATA translation keeps for an ATA disk:
// the disk's own IDENTIFY block, and the texts taken from it.
#pragma once

#include <QByteArray>
#include <QString>

constexpr quint8 AtaInformationPage = 0x89;
// The whole page: a 60-byte header, then the 512-byte IDENTIFY block.
constexpr int AtaInformationPageLength = 572;
constexpr int AtaInformationIdentifyOffset = 60;

// The IDENTIFY texts a disk reports about itself.
struct AtaIdentityTexts {
    QString model; // IDENTIFY bytes 54-93
    QString firmware; // IDENTIFY bytes 46-53
    QString serial; // IDENTIFY bytes 20-39
};

// Reads the texts of the IDENTIFY DEVICE block inside an ATA Information page, trimmed. False
// when the page is not that page, is cut short, carries no IDENTIFY DEVICE data (or that of a
// packet device), fails its integrity checksum, or names no model.
bool ataIdentityFromInformationPage(const QByteArray &page, AtaIdentityTexts &texts);
