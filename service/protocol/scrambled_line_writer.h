// Scrambles one reply line piece by piece: the same bytes on the wire as prepareReply of the whole text, with
// bounded memory, for a text whose UTF-8 length is known before its first piece.
#pragma once

#include <QByteArray>

class ScrambledLineWriter {
public:
    // The key index walk repeats after this many characters for every step from 1 to 99 (for step 0 it stays).
    static constexpr int KeyPeriod = 127;
    // The longest text whose scrambled line still fits the 8-hex-digit length field.
    static constexpr qint64 MaxUtf8Length = (qint64(0xFFFFFFFF) - 10) / 8 * 3;

    // utf8Length: the UTF-8 byte count of the whole text, at most MaxUtf8Length; step 0 to 99.
    ScrambledLineWriter(qint64 utf8Length, int step);

    // The scrambled line's length without CR LF: the value of its length field.
    static qint64 lineLength(qint64 utf8Length);

    // Appends the length and step fields; first of all.
    void begin(QByteArray &out) const;
    // Appends the scrambled form of the next UTF-8 bytes; up to two bytes wait for the next piece, because Base64
    // encodes three bytes at a time.
    void appendUtf8(const char *bytes, qint64 size, QByteArray &out);
    // The same for a text in which every byte is the character of that code (U+0000 to U+00FF), encoded to UTF-8
    // on the way.
    void appendLatin1(const char *bytes, qint64 size, QByteArray &out);
    // Appends the waiting bytes with the Base64 padding, then CR LF. True when exactly utf8Length bytes came.
    bool finish(QByteArray &out);

    qint64 utf8Received() const { return m_received; }

private:
    void appendTriples(const quint8 *bytes, qint64 size, QByteArray &out);
    void appendBase64(const char *base64, int size, QByteArray &out);

    qint64 m_utf8Length;
    qint64 m_received = 0;
    qint64 m_base64Written = 0;
    int m_step;
    quint8 m_waiting[2] = {};
    int m_waitingCount = 0;
    // The key characters of the walk, from index 0 on, long enough for any phase plus one chunk of characters.
    static constexpr int ChunkCharacters = 4096;
    char m_keys[KeyPeriod + ChunkCharacters + 16];
};
