// Writes a 512-byte ATA S.M.A.R.T. data block from values a drive reports in another form
// (NVMe health log, SCSI log pages), so that the attribute decoding above sees one format.
#pragma once

#include <QtGlobal>

class SmartDataBlockWriter {
public:
    // Clears the 512-byte block and stamps the structure revision.
    explicit SmartDataBlockWriter(quint8 *block);

    // Appends one 12-byte attribute entry; false when all 30 entries are taken. The raw value
    // keeps its low 48 bits (larger counters saturate).
    bool addAttribute(quint8 id, quint16 flags, quint8 value, quint8 worst, quint64 raw);
    int attributeCount() const { return m_count; }

    // Sets byte 511 so that all 512 bytes sum to zero, as a drive does.
    void finish();

private:
    quint8 *m_block;
    int m_count = 0;
};

// Status flags of the entries this backend writes: bit 0 pre-failure, bit 1 on-line,
// bit 4 event count, bit 5 self-preserving.
constexpr quint16 AdvisoryCounterFlags = 0x0032;
constexpr quint16 AdvisoryGaugeFlags = 0x0022;
constexpr quint16 PreFailureGaugeFlags = 0x0023;

// Attribute 194's raw field: whole degrees up to 100, tenths above, as the decoder reads it;
// below zero counts as zero.
quint64 temperatureRawValue(int celsius);
