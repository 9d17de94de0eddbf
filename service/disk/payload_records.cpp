// Builds the device, S.M.A.R.T., attribute-value and volume records and their list payloads.
#include "service/disk/payload_records.h"

#include <charconv>

namespace {

// Both separators are several characters; recordText removes '~', ';', '[' and ']' from every text
// field, so none can appear inside one.
const QLatin1String FieldSeparator("~;");
const QLatin1String RecordSeparator("]~[");

// Appends the fields of records to one text, separated as the record asks. Every poll builds
// these lists, so numbers are written straight into the text rather than through temporary
// strings. Fields are appended, never substituted with QString::arg, which would substitute
// again inside a text that itself contains "%1".
class RecordWriter {
public:
    // Each writer counts its own fields, so a fresh writer per record starts without a leading
    // separator.
    explicit RecordWriter(QString &text, QLatin1String separator = FieldSeparator)
        : m_text(text)
        , m_separator(separator)
    {
    }

    RecordWriter &number(qint64 value)
    {
        separate();
        char digits[24];
        // 24 characters hold any 64-bit value, at most 20 digits and a sign; to_chars writes no
        // terminating zero, so the length comes from the end pointer.
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        m_text += QLatin1String(digits, static_cast<int>(end - digits));
        return *this;
    }
    RecordWriter &unsignedNumber(quint64 value)
    {
        separate();
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        m_text += QLatin1String(digits, static_cast<int>(end - digits));
        return *this;
    }
    RecordWriter &flag(bool value) { return number(value ? 1 : 0); }
    // Text fields pass through recordText; numbers cannot contain a separator.
    RecordWriter &text(const QString &value)
    {
        separate();
        m_text += recordText(value);
        return *this;
    }

private:
    void separate()
    {
        // Three fields give "a~;b~;c": no separator before the first field, one before each later
        // one.
        if (m_fields++ > 0)
            m_text += m_separator;
    }

    QString &m_text;
    QLatin1String m_separator;
    int m_fields = 0;
};

// The 25 fields have no names in the text, only positions, so adding or moving one shifts every
// field after it.
void writeDeviceRecord(QString &text, const DriveRecord &drive)
{
    RecordWriter(text)
        .text(drive.model)
        .text(drive.serial)
        .text(drive.firmware)
        .unsignedNumber(drive.sizeBytes)
        .number(drive.ataMajor)
        .text(drive.ataVersionText)
        // 2: attributes present, the drive slept at the last refresh and the values are the last read's.
        .number(drive.asleep && drive.smartState == 1 ? 2 : drive.smartState)
        .number(drive.cylinders)
        .unsignedNumber(drive.tracksPerCylinder)
        .unsignedNumber(drive.sectorsPerTrack)
        .unsignedNumber(drive.bytesPerSector)
        .number(drive.offlineStatus)
        .number(drive.offlineCapability)
        .number(drive.smartCapability)
        .number(drive.attributeCount)
        .number(drive.volumes.size())
        .flag(drive.powerOnUnitFinal)
        .number(drive.powerOnUnit)
        .number(drive.powerOnRaw)
        .number(drive.powerOnRawAtRead)
        .flag(drive.temperaturePresent)
        .number(drive.temperature)
        .number(drive.healthStatus)
        .number(drive.healthPercent)
        .flag(drive.monitored);
}

// driveIndex is the drive's position in the list, tying each entry to the device record at the
// same position.
void writeAllSmartEntry(QString &text, int driveIndex, const AttributeRecord &attribute)
{
    // Field 6 is a reserved word no one assigns; a constant keeps the entry at ten fields.
    RecordWriter(text)
        .number(driveIndex)
        .number(attribute.id)
        .number(attribute.flags)
        .number(attribute.advisory)
        .number(attribute.performance)
        .number(0)
        .number(attribute.value)
        .number(attribute.raw)
        .number(attribute.worst)
        .number(attribute.threshold);
}

void writeVolumeRecord(QString &text, const VolumeRecord &volume)
{
    RecordWriter(text)
        .text(volume.root)
        .text(volume.label)
        .text(volume.fileSystem)
        .text(volume.serialText)
        .unsignedNumber(volume.totalBytes)
        .unsignedNumber(volume.freeBytes);
}

// A list payload: "0" without drives, else every record followed by "]~[", less the last one.
template <typename WriteRecords> QString listPayload(const QVector<DriveRecord> &drives, WriteRecords writeRecords)
{
    // "0" only when there are no drives; drives that have no attributes or no volumes give an
    // empty text instead.
    if (drives.isEmpty())
        return QStringLiteral("0");
    QString text;
    text.reserve(256 * drives.size());
    // A separator follows every record and the last one is chopped, so "A]~[B]~[" becomes "A]~[B".
    const auto endRecord = [&text] { text += RecordSeparator; };
    writeRecords(text, endRecord);
    if (!text.isEmpty())
        text.chop(RecordSeparator.size());
    return text;
}

} // namespace

QString recordText(const QString &text)
{
    // Every replacement is one character for one, so the length never changes.
    QString safe = text;
    for (QChar &c : safe) {
        switch (c.unicode()) {
        case '~':
            c = QLatin1Char('-');
            break;
        case ';':
            c = QLatin1Char(',');
            break;
        case '[':
        case '{':
            c = QLatin1Char('(');
            break;
        case ']':
        case '}':
            c = QLatin1Char(')');
            break;
        default:
            // Control characters, line breaks included, and DEL become spaces.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = QLatin1Char(' ');
        }
    }
    return safe;
}

QString deviceRecord(const DriveRecord &drive)
{
    QString text;
    writeDeviceRecord(text, drive);
    return text;
}

QString allDeviceRecords(const QVector<DriveRecord> &drives)
{
    return listPayload(drives, [&drives](QString &text, auto endRecord) {
        for (const DriveRecord &drive : drives) {
            writeDeviceRecord(text, drive);
            endRecord();
        }
    });
}

QString smartRecord(const DriveRecord &drive)
{
    // No attributes gives "{}": the size check keeps the opening brace, and only a trailing ';' is
    // chopped.
    QString text(QLatin1Char('{'));
    for (const AttributeRecord &a : drive.attributes) {
        // Inside this record fields are joined by "~" and attributes by ";", not by the list
        // separators.
        RecordWriter(text, QLatin1String("~"))
            .number(a.id)
            .number(a.advisory)
            .number(a.performance)
            .number(a.value)
            .number(a.raw)
            .number(a.worst)
            .number(a.threshold);
        text += QLatin1Char(';');
    }
    if (text.size() > 1)
        text.chop(1);
    return text + QLatin1Char('}');
}

QString allSmartRecords(const QVector<DriveRecord> &drives)
{
    return listPayload(drives, [&drives](QString &text, auto endRecord) {
        for (int index = 0; index < drives.size(); ++index) {
            for (const AttributeRecord &attribute : drives.at(index).attributes) {
                writeAllSmartEntry(text, index, attribute);
                endRecord();
            }
        }
    });
}

QString attributeValueRecord(const DriveRecord &drive)
{
    QString text(QLatin1Char('{'));
    for (const AttributeRecord &a : drive.attributes) {
        // Two attributes give "{5~;100;194~;40}": id and value joined by the field separator,
        // entries by ';'.
        RecordWriter(text).number(a.id).number(a.value);
        text += QLatin1Char(';');
    }
    if (text.size() > 1)
        text.chop(1);
    return text + QLatin1Char('}');
}

QString volumeRecord(const VolumeRecord &volume)
{
    QString text;
    writeVolumeRecord(text, volume);
    return text;
}

QString allVolumeRecords(const QVector<DriveRecord> &drives)
{
    return listPayload(drives, [&drives](QString &text, auto endRecord) {
        for (int index = 0; index < drives.size(); ++index) {
            for (const VolumeRecord &volume : drives.at(index).volumes) {
                // The drive index is written by hand and followed by the separator, because
                // writeVolumeRecord starts a writer of its own whose first field gets none.
                RecordWriter(text).number(index);
                text += FieldSeparator;
                writeVolumeRecord(text, volume);
                endRecord();
            }
        }
    });
}
