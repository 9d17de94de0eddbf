// Fuzzes the unscrambling of protocol and ini lines and the request decoder.
#include "common/scramble.h"
#include "fuzz_check.h"
#include "service/protocol/wire_format.h"

#include <cstddef>
#include <cstdint>

namespace {

const QString DecodeError = QStringLiteral("~ERR");

bool isLowerHex(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

// Scrambling any text with any start step must come back unchanged, as hex that names its length.
void checkRoundTrip(const QString &text, int step)
{
    const QString scrambled = scrambleTextWithStep(text, step);
    fuzzCheck(isLowerHex(scrambled), "a scrambled line is lower-case hex", scrambled);
    fuzzCheck(scrambled.leftRef(8).toInt(nullptr, 16) == scrambled.size(), "the length field names the line's length",
        scrambled);
    fuzzCheck(unscrambleText(scrambled) == text, "unscrambling undoes scrambling", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const int step = size > 0 ? data[0] % 100 : 0;

    // As a peer's line: whatever it holds, the decoder yields at least one field to dispatch on.
    const QStringList fields = decodeRequest(bytes);
    fuzzCheck(!fields.isEmpty(), "a decoded request has a keyword field");
    QString line = QString::fromUtf8(bytes);
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    const QString clear = unscrambleText(line);
    fuzzCheck(fields.join(FieldSeparator) == clear, "the decoder splits the unscrambled line at the separator");

    // What decodes, re-encodes to itself with any step.
    if (clear != DecodeError)
        checkRoundTrip(clear, step);

    // The input as clear text: every text survives a round trip.
    checkRoundTrip(QString::fromUtf8(bytes), step);
    return 0;
}
