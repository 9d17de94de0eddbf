// Parsers of the service's replies into the host table.
#include "console/core/reply_parsers.h"

#include "common/date_time12.h"
#include "common/smart_catalogue.h"

#include <QHash>

namespace {

// A field that contains this text splits into one more field, so its record fails the field-count
// check.
const QString FieldSeparator = QStringLiteral("~;");
const QString RecordSeparator = QStringLiteral("]~[");

// Strict decimal readers: a field that is not a number makes its record bad.
struct NumberReader {
    // Stays true only while every read so far succeeded; once false it stays false, so one check
    // after all of a record's fields covers them all.
    bool ok = true;
    qint64 int64(const QString &text)
    {
        bool good = false;
        const qint64 value = text.toLongLong(&good);
        ok = ok && good;
        return value;
    }
    quint64 uint64(const QString &text)
    {
        bool good = false;
        const quint64 value = text.toULongLong(&good);
        ok = ok && good;
        return value;
    }
    int int32(const QString &text)
    {
        bool good = false;
        const int value = text.toInt(&good);
        ok = ok && good;
        return value;
    }
    quint32 uint32(const QString &text)
    {
        bool good = false;
        const quint32 value = text.toUInt(&good);
        ok = ok && good;
        return value;
    }
    // Any non-zero number is true; a non-number marks the record bad and yields false, since
    // toLongLong returns 0 on failure.
    bool flag(const QString &text) { return int64(text) != 0; }
};

bool isEmptyList(const QString &payload)
{
    return payload.isEmpty() || payload == QLatin1String("0");
}

// A drive never scanned carries 1980-01-01 as "800101000000"; read as 2000 plus the year it
// would be 2080. Years 80 to 99 are taken as 1980 to 1999, when no scan can have run.
QDateTime scanTimeFromText(const QString &text)
{
    QDateTime time = parseDateTime12(text);
    // Text whose first two characters are not digits reads as 0 here, so its year is never
    // shifted.
    if (time.isValid() && text.leftRef(2).toInt() >= 80)
        time = time.addYears(-100);
    return time;
}

// Lenient, unlike NumberReader: a field that is not a number becomes 0 and never rejects anything.
int readDecimal(const QString &text)
{
    return text.toInt();
}

// Names and explanations of the catalogue, made once: every poll names dozens of attributes.
struct AttributeTexts {
    QString name;
    QString description;
};

const AttributeTexts &attributeTexts(int id)
{
    // Built on the first call; C++ initialises a function-local static once, even with several
    // threads calling.
    static const QHash<int, AttributeTexts> catalogued = [] {
        QHash<int, AttributeTexts> texts;
        for (int known : cataloguedAttributeIds())
            texts.insert(known, { smartAttributeName(known), smartAttributeDescription(known) });
        return texts;
    }();
    // Every identifier outside the catalogue shares the texts the catalogue gives for -1.
    static const AttributeTexts unknown { smartAttributeName(-1), smartAttributeDescription(-1) };
    const auto found = catalogued.constFind(id);
    // The reference is to static storage, so callers may keep it for the program's whole life.
    return found == catalogued.constEnd() ? unknown : found.value();
}

} // namespace

bool isForcedHealthAttribute(int id)
{
    switch (id) {
    case 1:
    case 3:
    case 7:
    case 10:
    case 196:
    case 197:
    case 220:
        return true;
    default:
        return false;
    }
}

bool storeGreeting(const QStringList &parts, HostRecord &host)
{
    // Indices up to 22 are read, so 23 parts is the minimum; parts 0, 2 and 20 are not stored.
    if (parts.size() < 23)
        return false;
    host.serviceVersion = parts.at(1);
    // These two intervals use toLongLong without a check, so a non-number stores 0.
    host.smartInterval = parts.at(3).toLongLong();
    host.freeSpaceInterval = parts.at(4).toLongLong();
    host.computerName = parts.at(5);
    host.hostStatus = readDecimal(parts.at(6));
    host.popupNotify = readDecimal(parts.at(7)) != 0;
    host.emailNotify = readDecimal(parts.at(8)) != 0;
    host.logSysEvLog = readDecimal(parts.at(9)) != 0;
    host.smtpFrom = parts.at(10);
    host.smtpTo = parts.at(11);
    host.smtpSubj = parts.at(12);
    host.smtpServer = parts.at(13);
    host.smtpPort = readDecimal(parts.at(14));
    host.smtpNeedAuth = readDecimal(parts.at(15)) != 0;
    host.smtpUser = parts.at(16);
    host.smtpPass = parts.at(17);
    host.warnTemp = readDecimal(parts.at(18));
    host.critTemp = readDecimal(parts.at(19));
    host.warnTask = parts.at(21);
    host.critTask = parts.at(22);
    return true;
}

int parseDeviceList(const QString &payload, QVector<DiskInfo> &disks)
{
    // Clearing comes before the empty check, so ListEmpty always leaves the list empty.
    disks.clear();
    if (isEmptyList(payload))
        return ListEmpty;
    // A trailing record separator gives an empty last record of one field, which fails the count
    // check and returns ListBadRecord.
    const QStringList records = payload.split(RecordSeparator);
    for (const QString &record : records) {
        const QStringList f = record.split(FieldSeparator);
        if (f.size() != 25)
            return ListBadRecord;
        NumberReader n;
        DiskInfo disk;
        disk.model = f.at(0);
        disk.serial = f.at(1);
        disk.firmware = f.at(2);
        disk.sizeBytes = n.uint64(f.at(3));
        disk.ataMajor = n.int32(f.at(4));
        disk.ataVersionText = f.at(5);
        disk.smartState = n.int32(f.at(6));
        disk.cylinders = n.int64(f.at(7));
        disk.tracksPerCylinder = n.uint32(f.at(8));
        disk.sectorsPerTrack = n.uint32(f.at(9));
        disk.bytesPerSector = n.uint32(f.at(10));
        disk.offlineStatus = n.int32(f.at(11));
        disk.offlineCapability = n.int32(f.at(12));
        disk.smartCapability = n.int32(f.at(13));
        disk.attributeCount = n.int32(f.at(14));
        disk.volumeCount = n.int32(f.at(15));
        disk.powerOnUnitFinal = n.flag(f.at(16));
        disk.powerOnUnit = n.int32(f.at(17));
        disk.powerOnRaw = n.int64(f.at(18));
        disk.powerOnRawAtRead = n.int64(f.at(19));
        disk.temperaturePresent = n.flag(f.at(20));
        disk.temperature = n.int32(f.at(21));
        disk.healthStatus = n.int32(f.at(22));
        disk.healthPercent = n.int32(f.at(23));
        disk.monitored = n.flag(f.at(24));
        // One check after all 25 reads; the bad record is not appended and parsing stops there.
        if (!n.ok)
            return ListBadRecord;
        disks.append(disk);
    }
    return ListParsed;
}

int parseAttributeList(const QString &payload, QVector<DiskInfo> &disks)
{
    // Every disk loses its attributes even when the payload is empty or bad; on a bad record the
    // attributes appended before it stay.
    for (DiskInfo &disk : disks)
        disk.attributes.clear();
    if (isEmptyList(payload))
        return ListEmpty;
    const QStringList records = payload.split(RecordSeparator);
    for (const QString &record : records) {
        const QStringList f = record.split(FieldSeparator);
        if (f.size() != 10)
            return ListBadRecord;
        NumberReader n;
        // The drive field indexes the list parseDeviceList built, so the device list has to be
        // parsed first for records to land on the right disk.
        const int drive = n.int32(f.at(0));
        SmartAttribute attribute;
        attribute.id = n.int32(f.at(1));
        attribute.flags = n.int32(f.at(2));
        attribute.advisory = n.int32(f.at(3));
        attribute.performance = n.int32(f.at(4));
        attribute.reserved = n.int32(f.at(5));
        attribute.value = n.int32(f.at(6));
        attribute.raw = n.int64(f.at(7));
        attribute.worst = n.int32(f.at(8));
        attribute.threshold = n.int32(f.at(9));
        if (!n.ok)
            return ListBadRecord;
        // The range check comes after the number check, so a non-number in a record for a missing
        // drive still fails the whole list.
        if (drive < 0 || drive >= disks.size())
            continue;
        // Clearing advisory keeps these out of the information attributes (advisory 1, performance
        // 0), so their percent column is always shown.
        if (isForcedHealthAttribute(attribute.id))
            attribute.advisory = 0;
        // Name and description come from the catalogue by identifier only; nothing in the record
        // names an attribute.
        const AttributeTexts &texts = attributeTexts(attribute.id);
        attribute.name = texts.name;
        attribute.description = texts.description;
        disks[drive].attributes.append(attribute);
    }
    return ListParsed;
}

int parseVolumeList(const QString &payload, QVector<DiskInfo> &disks)
{
    for (DiskInfo &disk : disks)
        disk.volumes.clear();
    if (isEmptyList(payload))
        return ListEmpty;
    const QStringList records = payload.split(RecordSeparator);
    for (const QString &record : records) {
        const QStringList f = record.split(FieldSeparator);
        if (f.size() != 7)
            return ListBadRecord;
        NumberReader n;
        const int drive = n.int32(f.at(0));
        VolumeInfo volume;
        volume.root = f.at(1);
        volume.label = f.at(2);
        volume.fileSystem = f.at(3);
        volume.serial = f.at(4);
        volume.totalBytes = n.uint64(f.at(5));
        volume.freeBytes = n.uint64(f.at(6));
        if (!n.ok)
            return ListBadRecord;
        if (drive < 0 || drive >= disks.size())
            continue;
        // Position is the volume's index within its disk in arrival order: the third volume
        // received for a drive gets 2.
        volume.position = disks[drive].volumes.size();
        disks[drive].volumes.append(volume);
    }
    return ListParsed;
}

// Unlike the list parsers this one has no result: short or unreadable records are skipped and the
// rest still apply.
void parseScanStatus(const QString &payload, QVector<DiskInfo> &disks)
{
    if (payload.isEmpty())
        return;
    const QStringList records = payload.split(QLatin1Char('|'));
    for (const QString &record : records) {
        const QStringList f = record.split(QLatin1Char(';'));
        // Six fields are required; a seventh, the bad ranges, is optional.
        if (f.size() < 6)
            continue;
        bool ok = false;
        const int drive = f.at(0).toInt(&ok);
        if (!ok || drive < 0 || drive >= disks.size())
            continue;
        DiskInfo &disk = disks[drive];
        // Read without checks: a non-number becomes 0.
        disk.scanState = f.at(1).toInt();
        disk.scanPercent = f.at(2).toInt();
        disk.scanFirstSector = f.at(3).toLongLong();
        disk.scanCurrentSector = f.at(4).toLongLong();
        const QDateTime time = scanTimeFromText(f.at(5));
        // An unreadable time keeps the disk's previous scan time.
        if (time.isValid())
            disk.scanTime = time;
        // Each named disk loses its old ranges even when no seventh field follows; disks the
        // payload does not name keep theirs.
        disk.badRanges.clear();
        // With more than seven fields the ranges are ignored while the other fields are still
        // stored.
        if (f.size() == 7 && !f.at(6).isEmpty()) {
            const QStringList ranges = f.at(6).split(QLatin1Char(','));
            for (const QString &range : ranges) {
                const QStringList ends = range.split(QLatin1Char('-'));
                if (ends.size() != 2)
                    continue;
                // "100-199" becomes {100, 199}; pieces without exactly one dash are skipped, and a
                // non-numeric end becomes 0.
                disk.badRanges.append({ ends.at(0).toLongLong(), ends.at(1).toLongLong() });
            }
        }
    }
}

void parseScanScheduleEntry(const QString &entry, QVector<DiskInfo> &disks)
{
    const QStringList f = entry.split(FieldSeparator);
    // Any other field count leaves every disk unchanged.
    if (f.size() != 5)
        return;
    bool ok = false;
    const int drive = f.at(0).toInt(&ok);
    if (!ok || drive < 0 || drive >= disks.size())
        return;
    DiskInfo &disk = disks[drive];
    disk.schedPeriod = f.at(1).toInt();
    disk.schedWeekday = f.at(2).toInt();
    const QString &date = f.at(3);
    const QString &time = f.at(4);
    // Two digits each of year after 2000, month and day; another length or an impossible day gives
    // an invalid date.
    disk.schedDate = date.size() == 6
        ? QDate(2000 + date.midRef(0, 2).toInt(), date.midRef(2, 2).toInt(), date.midRef(4, 2).toInt())
        : QDate();
    // Two digits each of hour, minute and second, in the same way.
    disk.schedTime = time.size() == 6
        ? QTime(time.midRef(0, 2).toInt(), time.midRef(2, 2).toInt(), time.midRef(4, 2).toInt())
        : QTime();
}

void decodeTempSamples(const QString &payload, QVector<TempSample> &samples)
{
    // Integer division drops a trailing rest shorter than eight characters.
    const int count = payload.size() / 8;
    // Room for the new samples on top of those already held; samples are appended, never replaced.
    samples.reserve(samples.size() + count);
    for (int i = 0; i < count; ++i) {
        const QChar *c = payload.constData() + i * 8;
        // Each character stands for its code minus 33, so '!' is 0 and '-' (code 45) is 12. The
        // codes are year after 2000, month, day, hour, minute, second, then the two values the
        // sample stores as they are.
        auto code = [c](int k) { return static_cast<int>(c[k].unicode()) - 33; };
        const QDate date(code(0) + 2000, code(1), code(2));
        const QTime time(code(3), code(4), code(5));
        if (!date.isValid() || !time.isValid())
            continue;
        samples.append({ QDateTime(date, time), code(6), code(7) });
    }
}
