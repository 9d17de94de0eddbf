// Fuzzes what a drive and the kernel hand over as bytes: the S.M.A.R.T. data and threshold blocks
// and the ATA Information page.
#include "fuzz_check.h"
#include "platform/ata_information_page.h"
#include "service/disk/smart_decode.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Counts the slots whose id byte is nonzero, checking each of the SmartEntryCount entries. A slot
// with id 0 counts as empty, and the decoder's attribute count must equal this number.
int usedSlots(const quint8 *data)
{
    int used = 0;
    for (int slot = 0; slot < SmartEntryCount; ++slot)
        used += data[smartEntryOffset(slot) + SmartEntryIdOffset] != 0 ? 1 : 0;
    return used;
}

// Splits one input into two blocks. With size at most SmartBlockSize, only the data block gets
// bytes and no threshold block is passed on. Longer input fills the threshold block from the
// following bytes, and anything past two blocks is ignored.
void checkDecoding(const uint8_t *bytes, size_t size)
{
    // The input is the data block, then the threshold block; what is missing reads as zero.
    quint8 data[SmartBlockSize] = {};
    quint8 thresholds[SmartBlockSize] = {};
    std::memcpy(data, bytes, std::min<size_t>(size, SmartBlockSize));
    if (size > SmartBlockSize)
        std::memcpy(thresholds, bytes + SmartBlockSize, std::min<size_t>(size - SmartBlockSize, SmartBlockSize));

    DriveRecord drive;
    // The threshold block is handed over only when the input reached past the data block.
    // Otherwise the decoder gets nullptr rather than an all-zero block.
    decodeFullRead(drive, data, size > SmartBlockSize ? thresholds : nullptr);
    const int used = usedSlots(data);
    fuzzCheck(drive.attributeCount == used && drive.attributes.size() == used, "every used slot is one attribute");
    fuzzCheck(drive.smartState == (used > 0 ? 1 : 0), "a block without attributes has no S.M.A.R.T. data");
    // The upper bound is the largest unsigned 32-bit value, so a wider raw count that overflowed
    // this range breaks the check.
    fuzzCheck(drive.powerOnRaw >= 0 && drive.powerOnRaw <= 0xFFFFFFFF, "the power-on count fits 32 bits");
    for (const AttributeRecord &attribute : drive.attributes)
        fuzzCheck(attribute.id > 0 && attribute.raw >= 0, "attributes have an id and a non-negative raw value");

    // Refreshing from the same block changes nothing.
    const QVector<AttributeRecord> before = drive.attributes;
    // Decoding the same block again must reproduce every value and raw count, so they depend on
    // the block alone.
    refreshAttributeValues(drive, data);
    // Attributes are compared by position, so the refresh has to keep their order.
    for (int k = 0; k < before.size(); ++k)
        fuzzCheck(drive.attributes.at(k).value == before.at(k).value && drive.attributes.at(k).raw == before.at(k).raw,
            "a refresh from the read block keeps every value");
    // The unit is only checked after this step; it must lie in the enum range from
    // PowerOnUnitUnknown to PowerOnUnitSeconds.
    finishPowerOnUnit(drive);
    fuzzCheck(drive.powerOnUnit >= PowerOnUnitUnknown && drive.powerOnUnit <= PowerOnUnitSeconds,
        "the power-on unit is a known one");
}

// Reads the same bytes as an information page. When the parser refuses the page, nothing is
// checked.
void checkInformationPage(const uint8_t *bytes, size_t size)
{
    const QByteArray page(reinterpret_cast<const char *>(bytes), static_cast<int>(size));
    AtaIdentityTexts texts;
    if (!ataIdentityFromInformationPage(page, texts))
        return;
    // Accepting a page implies the input held at least AtaInformationPageLength bytes.
    fuzzCheck(size >= size_t(AtaInformationPageLength), "only a whole page is read");
    // The limits checked are a non-empty model of at most 40 characters, firmware of at most 8 and
    // a serial of at most 20.
    fuzzCheck(!texts.model.isEmpty() && texts.model.size() <= 40, "a model of at most 40 characters", texts.model);
    fuzzCheck(texts.firmware.size() <= 8 && texts.serial.size() <= 20, "firmware and serial fit their fields");
    fuzzCheck(texts.model == texts.model.trimmed(), "texts are trimmed", texts.model);
}

} // namespace

// Each input runs through both checks, so one corpus drives the S.M.A.R.T. decoder and the page
// parser.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkDecoding(data, size);
    checkInformationPage(data, size);
    return 0;
}
