// Scrambled form: 8 hex digits of total length, 2 hex digits of start step, then two hex digits
// per Base64 character, each XORed with the key character the stepping index selects.
#include "common/scramble.h"

#include <QByteArray>
#include <random>

const char ScrambleKey[129] = "EIG.6|vbuirv#,2Q_@cSHn.eZjbZxEMJm.-ykw8*NSt24soA!/#/D06WYrD}efwh"
                              "&O3PBE}XV]x;<P,,QCFFbE^R>]|82jK-efd{}N<LbxMTTBr(eJ=x2|Az>qbEnBEI";
static_assert(sizeof(ScrambleKey) == 129, "the scramble key has exactly 128 characters");

namespace {

std::minstd_rand &stepGenerator()
{
    static std::minstd_rand generator(1);
    return generator;
}

// Past the end of the key the index wraps by 127, not 128; a damaged step field (up to 255)
// may need more than one wrap.
int wrapKeyIndex(int index)
{
    while (index >= 128)
        index -= 127;
    return index;
}

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads hex digits the way a lenient number parser does: an unreadable field counts as 0.
long long readHex(const QStringRef &digits)
{
    bool ok = false;
    const long long value = digits.toLongLong(&ok, 16);
    return ok ? value : 0;
}

} // namespace

void seedScrambler(unsigned int seed)
{
    stepGenerator().seed(seed);
}

int drawScrambleStep()
{
    std::uniform_int_distribution<int> steps(0, 99);
    return steps(stepGenerator());
}

QString scrambleText(const QString &text)
{
    return scrambleTextWithStep(text, drawScrambleStep());
}

QString scrambleTextWithStep(const QString &text, int step)
{
    step = qBound(0, step, 99); // the only steps the two-digit field and the key walk allow
    static const char digits[] = "0123456789abcdef";
    const QByteArray base64 = text.toUtf8().toBase64();
    const int total = 10 + 2 * base64.size();
    // Written in place: replies of many kilobytes are scrambled on every poll.
    QString out(total, Qt::Uninitialized);
    QChar *at = out.data();
    auto put = [&at](unsigned value, int width) {
        for (int shift = 4 * (width - 1); shift >= 0; shift -= 4)
            *at++ = QLatin1Char(digits[(value >> shift) & 0xF]);
    };
    put(static_cast<unsigned>(total), 8);
    put(static_cast<unsigned>(step), 2);
    int k = step;
    for (const char c : base64) {
        put(static_cast<unsigned char>(c) ^ static_cast<unsigned char>(ScrambleKey[k]), 2);
        k = wrapKeyIndex(k + step);
    }
    return out;
}

QString unscrambleText(const QString &scrambled)
{
    static const QString error = QStringLiteral("~ERR");
    if (scrambled.size() < 8)
        return error;
    if (readHex(scrambled.leftRef(8)) != scrambled.size())
        return error;
    const QStringRef rest = scrambled.midRef(8);
    const int length = rest.size();
    // A signed field ("-f") would walk the key index below 0 and read before the key: a
    // negative step counts as unreadable.
    const int step = static_cast<int>(qMax(0LL, readHex(rest.left(2))));
    QByteArray bytes;
    bytes.reserve(length / 2);
    int k = wrapKeyIndex(step);
    for (int j = 0; j <= length / 2 - 2; ++j) {
        const int high = hexValue(rest.at(2 + 2 * j));
        const int low = hexValue(rest.at(3 + 2 * j));
        const unsigned value = static_cast<unsigned>((high < 0 ? 0 : high) << 4 | (low < 0 ? 0 : low));
        bytes.append(static_cast<char>(value ^ static_cast<unsigned char>(ScrambleKey[k])));
        k = wrapKeyIndex(k + step);
    }
    return QString::fromUtf8(QByteArray::fromBase64(bytes));
}
