// Takes a disk's IDENTIFY texts from the ATA Information page of the SCSI-to-ATA translation.
#include "platform/ata_information_page.h"

namespace {

constexpr int CommandCodeOffset = 56; // the command that filled the IDENTIFY area
constexpr quint8 IdentifyDeviceCommand = 0xEC;
constexpr int IdentifySize = 512;
static_assert(
    AtaInformationIdentifyOffset + IdentifySize == AtaInformationPageLength, "the IDENTIFY block ends the page");

// An IDENTIFY text field: two characters per word, the first in the high (second) byte.
QString identifyText(const char *identify, int offset, int length)
{
    QByteArray text(length, ' ');
    for (int i = 0; i + 1 < length; i += 2) {
        text[i] = identify[offset + i + 1];
        text[i + 1] = identify[offset + i];
    }
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return QString::fromLatin1(text).trimmed();
}

// Word 255: signature 0xA5 in its low byte means the block's bytes must add up to 0 modulo 256.
bool integrityHolds(const char *identify)
{
    if (quint8(identify[510]) != 0xA5)
        return true;
    quint8 sum = 0;
    for (int i = 0; i < IdentifySize; ++i)
        sum = quint8(sum + quint8(identify[i]));
    return sum == 0;
}

} // namespace

bool ataIdentityFromInformationPage(const QByteArray &page, AtaIdentityTexts &texts)
{
    if (page.size() < AtaInformationPageLength || quint8(page.at(1)) != AtaInformationPage)
        return false;
    const int length = (quint8(page.at(2)) << 8) | quint8(page.at(3));
    if (4 + length < AtaInformationPageLength || quint8(page.at(CommandCodeOffset)) != IdentifyDeviceCommand)
        return false;
    const char *identify = page.constData() + AtaInformationIdentifyOffset;
    if (!integrityHolds(identify))
        return false;
    AtaIdentityTexts found;
    found.model = identifyText(identify, 54, 40);
    found.firmware = identifyText(identify, 46, 8);
    found.serial = identifyText(identify, 20, 20);
    if (found.model.isEmpty())
        return false;
    texts = found;
    return true;
}
