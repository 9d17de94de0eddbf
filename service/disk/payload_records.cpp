// Builds the device, S.M.A.R.T., attribute-value and volume records and their list payloads.
#include "service/disk/payload_records.h"

#include <QStringList>

namespace {
const QString fieldSeparator = QStringLiteral("~;");
const QString recordSeparator = QStringLiteral("]~[");

// Records are joined from their fields rather than filled in with chained QString::arg, which
// would substitute again inside a text that itself contains "%1", "%2" and so on.
QString number(qint64 value)
{
    return QString::number(value);
}
QString unsignedNumber(quint64 value)
{
    return QString::number(value);
}
QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString joinRecords(const QStringList &records)
{
    return records.join(recordSeparator);
}

QString braced(const QStringList &entries, QChar entrySeparator)
{
    return QLatin1Char('{') + entries.join(entrySeparator) + QLatin1Char('}');
}

QString allSmartEntry(int driveIndex, const AttributeRecord &attribute)
{
    // Field 6 is a reserved word no one assigns; a constant keeps the entry at ten fields.
    return QStringList { number(driveIndex), number(attribute.id), number(attribute.flags), number(attribute.advisory),
        number(attribute.performance), QStringLiteral("0"), number(attribute.value), number(attribute.raw),
        number(attribute.worst), number(attribute.threshold) }
        .join(fieldSeparator);
}
} // namespace

QString recordText(const QString &text)
{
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
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = QLatin1Char(' ');
        }
    }
    return safe;
}

QString deviceRecord(const DriveRecord &drive)
{
    return QStringList { recordText(drive.model), recordText(drive.serial), recordText(drive.firmware),
        unsignedNumber(drive.sizeBytes), number(drive.ataMajor), recordText(drive.ataVersionText),
        number(drive.smartState), number(drive.cylinders), unsignedNumber(drive.tracksPerCylinder),
        unsignedNumber(drive.sectorsPerTrack), unsignedNumber(drive.bytesPerSector), number(drive.offlineStatus),
        number(drive.offlineCapability), number(drive.smartCapability), number(drive.attributeCount),
        number(drive.volumes.size()), flag(drive.powerOnUnitFinal), number(drive.powerOnUnit), number(drive.powerOnRaw),
        number(drive.powerOnRawAtRead), flag(drive.temperaturePresent), number(drive.temperature),
        number(drive.healthStatus), number(drive.healthPercent), flag(drive.monitored) }
        .join(fieldSeparator);
}

QString allDeviceRecords(const QVector<DriveRecord> &drives)
{
    if (drives.isEmpty())
        return QStringLiteral("0");
    QStringList records;
    for (const DriveRecord &drive : drives)
        records << deviceRecord(drive);
    return joinRecords(records);
}

QString smartRecord(const DriveRecord &drive)
{
    QStringList entries;
    for (const AttributeRecord &a : drive.attributes)
        entries << QStringList { number(a.id), number(a.advisory), number(a.performance), number(a.value),
            number(a.raw), number(a.worst), number(a.threshold) }
                       .join(QLatin1Char('~'));
    return braced(entries, QLatin1Char(';'));
}

QString allSmartRecords(const QVector<DriveRecord> &drives)
{
    if (drives.isEmpty())
        return QStringLiteral("0");
    QStringList records;
    for (int index = 0; index < drives.size(); ++index)
        for (const AttributeRecord &attribute : drives.at(index).attributes)
            records << allSmartEntry(index, attribute);
    return joinRecords(records);
}

QString attributeValueRecord(const DriveRecord &drive)
{
    QStringList entries;
    for (const AttributeRecord &a : drive.attributes)
        entries << number(a.id) + fieldSeparator + number(a.value);
    return braced(entries, QLatin1Char(';'));
}

QString volumeRecord(const VolumeRecord &volume)
{
    return QStringList { recordText(volume.root), recordText(volume.label), recordText(volume.fileSystem),
        recordText(volume.serialText), unsignedNumber(volume.totalBytes), unsignedNumber(volume.freeBytes) }
        .join(fieldSeparator);
}

QString allVolumeRecords(const QVector<DriveRecord> &drives)
{
    if (drives.isEmpty())
        return QStringLiteral("0");
    QStringList records;
    for (int index = 0; index < drives.size(); ++index)
        for (const VolumeRecord &volume : drives.at(index).volumes)
            records << number(index) + fieldSeparator + volumeRecord(volume);
    return joinRecords(records);
}
