// Piecewise scrambling: Base64 through a 12-bit table, then the key and the hex digits 16 characters at a time.
#include "service/protocol/scrambled_line_writer.h"

#include "common/scramble.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
// Set on any x86 build; the SSSE3 path is still taken only when the running processor reports
// SSSE3 (cpuHasSsse3).
#define TW_BASE64_SSSE3 1
#endif

namespace {

// Lowercase digits: every scrambled byte becomes two of them, high nibble first.
const char HexDigits[] = "0123456789abcdef";

// Two Base64 characters for every 12-bit value, so that three bytes take two look-ups.
struct Base64Pairs {
    // pairs[v] holds the characters of v's upper and lower six bits, e.g. pairs[0x041] is "BB",
    // since 0x041 >> 6 is 1 and 0x041 & 63 is 1.
    char pairs[4096][2];
    Base64Pairs()
    {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int value = 0; value < 4096; ++value) {
            pairs[value][0] = alphabet[value >> 6];
            pairs[value][1] = alphabet[value & 63];
        }
    }
};

const Base64Pairs &base64Pairs()
{
    // Built once, on first use; C++ runs that first initialisation only once, even when threads
    // race for it.
    static const Base64Pairs table;
    return table;
}

#if defined(TW_BASE64_SSSE3)
// Twelve bytes to sixteen Base64 characters per step, while sixteen bytes can be loaded; returns the bytes
// encoded (a multiple of 12). The 6-bit fields are moved into bytes by one shuffle and two multiplications, and
// each field's character is the field plus an offset that depends only on its range.
__attribute__((target("ssse3"))) qint64 encodeBase64Ssse3(const quint8 *from, qint64 size, char *to)
{
    const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    qint64 i = 0;
    // Each step loads 16 bytes but consumes 12, so the loop stops while four spare bytes remain;
    // the last 12 to 15 bytes go to the table loop of the caller.
    for (; i + 16 <= size; i += 12, to += 16) {
        const __m128i in = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)), spread);
        const __m128i high = _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00)), _mm_set1_epi32(0x04000040));
        const __m128i low = _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003f03f0)), _mm_set1_epi32(0x01000010));
        const __m128i fields = _mm_or_si128(high, low);
        // The field picks its offset slot: 52..63 give 1..12 by the saturating subtraction, fields
        // under 26 get 13, and 26..51 stay at 0. E.g. field 0 takes slot 13 and becomes 'A', field
        // 30 takes slot 0 and becomes 30 + 'a' - 26 = 'e', and field 62 takes slot 11 and becomes
        // '+'.
        __m128i range = _mm_subs_epu8(fields, _mm_set1_epi8(51));
        range = _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), fields), _mm_set1_epi8(13)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), _mm_add_epi8(fields, _mm_shuffle_epi8(offsets, range)));
    }
    return i;
}

bool cpuHasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

void putHex(unsigned value, int width, char *at)
{
    // Writes right to left, so the most significant digit lands first; digits beyond width are
    // dropped.
    for (int i = width - 1; i >= 0; --i, value >>= 4)
        at[i] = HexDigits[value & 0xF];
}

} // namespace

// A step outside 0..99 is clamped, e.g. 150 becomes 99.
ScrambledLineWriter::ScrambledLineWriter(qint64 utf8Length, int step)
    : m_utf8Length(utf8Length)
    , m_step(qBound(0, step, 99))
{
    // The walk of the whole-text scrambler: start at the step, add it after every character, less 127 from 128 on.
    int k = m_step;
    // With step 5 the indexes run 5, 10, ..., 125, then 130 - 127 = 3, 8, and so on. With step 0
    // every key is ScrambleKey[0].
    for (char &key : m_keys) {
        key = ScrambleKey[k];
        k += m_step;
        if (k >= 128)
            k -= 127;
    }
}

qint64 ScrambledLineWriter::lineLength(qint64 utf8Length)
{
    // Every three UTF-8 bytes, rounded up, become four Base64 characters, and each character
    // becomes two hex digits, after a 10-character header: 7 bytes give (7 + 2) / 3 = 3 groups, so
    // 10 + 24 = 34.
    return 10 + 2 * 4 * ((utf8Length + 2) / 3);
}

void ScrambledLineWriter::begin(QByteArray &out) const
{
    char header[10];
    // Eight hex digits of the length, then two of the step (step 5 gives "05"), with no separator.
    putHex(unsigned(lineLength(m_utf8Length)), 8, header);
    putHex(unsigned(m_step), 2, header + 8);
    out.append(header, sizeof header);
}

void ScrambledLineWriter::appendUtf8(const char *bytes, qint64 size, QByteArray &out)
{
    const auto *at = reinterpret_cast<const quint8 *>(bytes);
    m_received += size;
    // Bytes held from the last piece are completed first: with one waiting, the next byte makes
    // two; with two waiting, the next byte makes a triple that is encoded at once.
    while (m_waitingCount > 0 && m_waitingCount < 3 && size > 0) {
        if (m_waitingCount == 2) {
            const quint8 triple[3] = { m_waiting[0], m_waiting[1], *at };
            appendTriples(triple, 3, out);
            m_waitingCount = 0;
        } else {
            m_waiting[m_waitingCount++] = *at;
        }
        ++at;
        --size;
    }
    // Example: one byte waiting and a piece of 6 bytes fills the triple with two of them, encodes
    // three of the remaining four, and keeps the last one waiting.
    const qint64 whole = size - size % 3;
    appendTriples(at, whole, out);
    for (qint64 i = whole; i < size; ++i)
        m_waiting[m_waitingCount++] = at[i];
}

void ScrambledLineWriter::appendLatin1(const char *bytes, qint64 size, QByteArray &out)
{
    // Converted in chunks: most records are plain ASCII and pass through in 16-byte steps.
    constexpr qint64 Chunk = 8192;
    // A code of 0x80 or above takes two UTF-8 bytes, so 8192 codes fit in 16384.
    char utf8[2 * Chunk];
    const auto *codes = reinterpret_cast<const quint8 *>(bytes);
    for (qint64 done = 0; done < size;) {
        const qint64 end = qMin(size, done + Chunk);
        char *to = utf8;
        qint64 i = done;
#if defined(__SSE2__)
        for (; i + 16 <= end; i += 16) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i *>(codes + i));
            // A set top bit marks a code of 0x80 or above, so those sixteen go to the byte loop
            // instead.
            if (_mm_movemask_epi8(sixteen) != 0)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to), sixteen);
            to += 16;
        }
#endif
        for (; i < end; ++i) {
            const quint8 code = codes[i];
            if (code < 0x80) {
                *to++ = char(code);
            } else {
                *to++ = char(0xC0 | (code >> 6));
                *to++ = char(0x80 | (code & 0x3F));
            }
        }
        appendUtf8(utf8, to - utf8, out);
        done = end;
    }
}

bool ScrambledLineWriter::finish(QByteArray &out)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // One waiting byte gives two characters and "==", and two give three characters and "=".
    if (m_waitingCount > 0) {
        const unsigned a = m_waiting[0];
        const unsigned b = m_waitingCount == 2 ? m_waiting[1] : 0;
        char last[4] = { alphabet[a >> 2], alphabet[((a & 3) << 4) | (b >> 4)], '=', '=' };
        if (m_waitingCount == 2)
            last[2] = alphabet[(b & 15) << 2];
        appendBase64(last, 4, out);
        m_waitingCount = 0;
    }
    out.append("\r\n", 2);
    // Returns false when fewer or more bytes came than announced; the line is ended either way.
    return m_received == m_utf8Length;
}

void ScrambledLineWriter::appendTriples(const quint8 *bytes, qint64 size, QByteArray &out)
{
    const Base64Pairs &table = base64Pairs();
    char base64[ChunkCharacters];
    // 4096 characters take 3072 bytes, so one chunk fits both the buffer and the key window.
    constexpr qint64 ChunkBytes = ChunkCharacters / 4 * 3;
    for (qint64 done = 0; done < size; done += ChunkBytes) {
        const qint64 bytesNow = qMin(ChunkBytes, size - done);
        const quint8 *from = bytes + done;
        char *to = base64;
        qint64 i = 0;
#if defined(TW_BASE64_SSSE3)
        if (cpuHasSsse3()) {
            i = encodeBase64Ssse3(from, bytesNow, to);
            from += i;
            // The vector path encodes multiples of 12 bytes; the rest, still whole triples, is
            // done by table.
            to += i / 3 * 4;
        }
#endif
        for (; i < bytesNow; i += 3, from += 3, to += 4) {
            // The upper and lower 12 bits of the triple each give two characters from the pair
            // table.
            const unsigned triple = unsigned(from[0]) << 16 | unsigned(from[1]) << 8 | from[2];
            std::memcpy(to, table.pairs[triple >> 12], 2);
            std::memcpy(to + 2, table.pairs[triple & 0xFFF], 2);
        }
        appendBase64(base64, int(to - base64), out);
    }
}

void ScrambledLineWriter::appendBase64(const char *base64, int size, QByteArray &out)
{
    const int oldSize = out.size();
    out.resize(oldSize + 2 * size);
    char *to = out.data() + oldSize;
    // The key phase carries on from all earlier calls, so pieces get the same keys the whole text
    // would. m_keys is long enough for phase 126 plus a chunk of 4096 characters.
    const char *keys = m_keys + m_base64Written % KeyPeriod;
    int i = 0;
#if defined(__SSE2__)
    const __m128i lowNibbles = _mm_set1_epi8(0x0F);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i toDigit = _mm_set1_epi8('0');
    const __m128i toLetter = _mm_set1_epi8('a' - '0' - 10);
    const auto hexOf = [&](__m128i nibbles) {
        const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, nine), toLetter);
        return _mm_add_epi8(_mm_add_epi8(nibbles, toDigit), letters);
    };
    for (; i + 16 <= size; i += 16) {
        const __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(base64 + i)),
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(keys + i)));
        // The 16-bit shift moves each byte's high nibble down, and the mask drops the bits shifted
        // in from its neighbour.
        const __m128i high = hexOf(_mm_and_si128(_mm_srli_epi16(x, 4), lowNibbles));
        const __m128i low = hexOf(_mm_and_si128(x, lowNibbles));
        // Interleaving keeps each byte's high digit before its low digit in output order.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 2 * i), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 2 * i + 16), _mm_unpackhi_epi8(high, low));
    }
#endif
    for (; i < size; ++i) {
        const unsigned value = quint8(base64[i]) ^ quint8(keys[i]);
        to[2 * i] = HexDigits[value >> 4];
        to[2 * i + 1] = HexDigits[value & 0xF];
    }
    m_base64Written += size;
}
