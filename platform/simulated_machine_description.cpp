// Reads a simulated machine's JSON description into drives and volumes, strictly: a typo in a
// key or a value out of range makes the whole file invalid rather than silently different.
#include "platform/simulated_machine_description.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>

namespace {

// Size used when neither sizeBytes nor cylinders is given: 1 GiB.
constexpr quint64 DefaultDriveBytes = Q_UINT64_C(1) << 30;
// Largest 48-bit value, the upper limit for an attribute's raw value.
constexpr qint64 MaxRaw = (Q_INT64_C(1) << 48) - 1;
// Largest qint64, the cap for sizes, sector numbers and cylinders.
constexpr qint64 MaxBytes = Q_INT64_C(0x7FFFFFFFFFFFFFFF);

// Reads typed values out of JSON objects and records only the first error, prefixed with where it
// happened, such as "drives[1].smart: ..." Every method returns false on error, so calls chain
// with || and stop at the first failure.
class DescriptionReader {
public:
    QString error;

    bool fail(const QString &where, const QString &why)
    {
        // Later failures keep the first message; an empty where, as for the root object, gives the
        // bare reason.
        if (error.isEmpty())
            error = where.isEmpty() ? why : where + QStringLiteral(": ") + why;
        return false;
    }

    // Every object may carry a "comment" of any type, since JSON has no comments of its own.
    bool checkKeys(const QJsonObject &object, const QString &where, const QStringList &allowed)
    {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() != QLatin1String("comment") && !allowed.contains(it.key()))
                return fail(where, QStringLiteral("unknown key \"%1\"").arg(it.key()));
        }
        return true;
    }

    // Integers are JSON numbers or texts, decimal or with a 0x prefix for hexadecimal. A missing
    // key leaves `out` unchanged.
    template <typename T>
    bool integer(const QJsonObject &object, const QString &key, const QString &where, qint64 min, qint64 max, T &out)
    {
        const QJsonValue value = object.value(key);
        // Absent keys keep the caller's default, which the readers below set before calling.
        if (value.isUndefined())
            return true;
        qint64 number = 0;
        if (!toInteger(value, number))
            return fail(where, QStringLiteral("\"%1\" is not an integer").arg(key));
        // The range is checked in qint64 before the cast, so each caller picks min and max that
        // fit T.
        if (number < min || number > max)
            return fail(where, QStringLiteral("\"%1\" is outside %2 to %3").arg(key).arg(min).arg(max));
        out = static_cast<T>(number);
        return true;
    }

    bool boolean(const QJsonObject &object, const QString &key, const QString &where, bool &out)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return true;
        // Only JSON true and false count; 0, 1 and "true" are rejected.
        if (!value.isBool())
            return fail(where, QStringLiteral("\"%1\" is not true or false").arg(key));
        out = value.toBool();
        return true;
    }

    bool text(const QJsonObject &object, const QString &key, const QString &where, QString &out)
    {
        const QJsonValue value = object.value(key);
        if (value.isUndefined())
            return true;
        if (!value.isString())
            return fail(where, QStringLiteral("\"%1\" is not a text").arg(key));
        out = value.toString();
        return true;
    }

    bool object(const QJsonObject &parent, const QString &key, const QString &where, QJsonObject &out)
    {
        const QJsonValue value = parent.value(key);
        if (value.isUndefined())
            return true;
        if (!value.isObject())
            return fail(where, QStringLiteral("\"%1\" is not an object").arg(key));
        out = value.toObject();
        return true;
    }

    bool array(const QJsonObject &parent, const QString &key, const QString &where, QJsonArray &out)
    {
        const QJsonValue value = parent.value(key);
        if (value.isUndefined())
            return true;
        if (!value.isArray())
            return fail(where, QStringLiteral("\"%1\" is not a list").arg(key));
        out = value.toArray();
        return true;
    }

    // A whole 512-byte block: 1024 hexadecimal digits, white space anywhere.
    bool block(const QJsonObject &object, const QString &key, const QString &where, QByteArray &out)
    {
        QString hex;
        // text() rejects a non-string and fills hex; the contains check then leaves out untouched
        // when the key is absent.
        if (!text(object, key, where, hex))
            return false;
        if (!object.contains(key))
            return true;
        QByteArray digits;
        for (const QChar c : hex) {
            if (c.isSpace())
                continue;
            // toLatin1 turns a character outside Latin-1 into 0, which isxdigit rejects.
            if (!isxdigit(c.toLatin1()))
                return fail(where, QStringLiteral("\"%1\" holds a character that is not hexadecimal").arg(key));
            digits.append(c.toLatin1());
        }
        // Exactly 1024 digits, so fromHex yields a full AtaBlockSize block; 1022 digits fail, with
        // the count named in the message.
        if (digits.size() != 2 * AtaBlockSize)
            return fail(
                where, QStringLiteral("\"%1\" must hold 1024 hexadecimal digits, not %2").arg(key).arg(digits.size()));
        out = QByteArray::fromHex(digits);
        return true;
    }

private:
    static bool toInteger(const QJsonValue &value, qint64 &number)
    {
        if (value.isDouble()) {
            const double d = value.toDouble();
            // Whole numbers only, and no larger than 2^53, where every integer is still exact: 31
            // passes, 31.5 and 1e20 fail.
            if (std::floor(d) != d || std::fabs(d) > 9007199254740992.0) // beyond 2^53 a double is inexact
                return false;
            number = static_cast<qint64>(d);
            return true;
        }
        if (!value.isString())
            return false;
        const QString text = value.toString().trimmed();
        bool ok = false;
        // Hex text is read as unsigned 64-bit and held as qint64 before the range check: "0x1F"
        // and "31" both give 31, while "1e3" and "" fail.
        if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            number = static_cast<qint64>(text.midRef(2).toULongLong(&ok, 16));
        else
            number = text.toLongLong(&ok, 10);
        return ok;
    }
};

// Keys a drive object may hold besides "comment"; readDrive and its helpers read each of them.
const QStringList DriveKeys = {
    QStringLiteral("probe"),
    QStringLiteral("name"),
    QStringLiteral("removable"),
    QStringLiteral("opens"),
    QStringLiteral("sizeBytes"),
    QStringLiteral("geometry"),
    QStringLiteral("deviceNumber"),
    QStringLiteral("failingQueries"),
    QStringLiteral("descriptor"),
    QStringLiteral("methods"),
    QStringLiteral("identify"),
    QStringLiteral("smart"),
    QStringLiteral("predictsFailure"),
    QStringLiteral("hangs"),
    QStringLiteral("hangSeconds"),
    QStringLiteral("image"),
    QStringLiteral("unreadableSectors"),
    QStringLiteral("readDelayMs"),
    QStringLiteral("powerMode"),
    QStringLiteral("readCounter"),
};

bool readPowerMode(DescriptionReader &reader, const QJsonObject &drive, const QString &where, quint8 &mode)
{
    // An absent key means active. The codes are the sector counts runCommand returns for CHECK
    // POWER MODE.
    QString text = QStringLiteral("active");
    if (!reader.text(drive, QStringLiteral("powerMode"), where, text))
        return false;
    if (text == QLatin1String("active"))
        mode = 0xFF;
    else if (text == QLatin1String("idle"))
        mode = 0x80;
    else if (text == QLatin1String("standby"))
        mode = 0x00;
    else
        return reader.fail(where, QStringLiteral("\"powerMode\" is not \"active\", \"idle\" or \"standby\""));
    return true;
}

bool readGeometry(DescriptionReader &reader, const QJsonObject &drive, const QString &where, SimulatedDrive &out)
{
    QJsonObject geometry;
    if (!reader.object(drive, QStringLiteral("geometry"), where, geometry))
        return false;
    const QString at = where + QStringLiteral(".geometry");
    if (!reader.checkKeys(geometry, at,
            { QStringLiteral("cylinders"), QStringLiteral("heads"), QStringLiteral("sectorsPerTrack"),
                QStringLiteral("bytesPerSector") }))
        return false;
    DriveGeometry &g = out.geometry;
    // Defaults for any geometry key left out: 255 heads, 63 sectors per track, 512 bytes.
    g.tracksPerCylinder = 255;
    g.sectorsPerTrack = 63;
    g.bytesPerSector = 512;
    // -1 marks cylinders as absent, since it lies below the accepted minimum of 0.
    qint64 cylinders = -1;
    if (!reader.integer(geometry, QStringLiteral("cylinders"), at, 0, MaxBytes, cylinders)
        || !reader.integer(geometry, QStringLiteral("heads"), at, 1, 255, g.tracksPerCylinder)
        || !reader.integer(geometry, QStringLiteral("sectorsPerTrack"), at, 1, 255, g.sectorsPerTrack)
        || !reader.integer(geometry, QStringLiteral("bytesPerSector"), at, 512, 65536, g.bytesPerSector))
        return false;
    if (g.bytesPerSector % 512 != 0)
        return reader.fail(at, QStringLiteral("\"bytesPerSector\" must be a multiple of 512"));

    qint64 size = -1;
    if (!reader.integer(drive, QStringLiteral("sizeBytes"), where, 0, MaxBytes, size))
        return false;
    // Never zero, since each factor has a positive minimum; with the defaults it is 255 * 63 * 512
    // = 8225280 bytes.
    const quint64 cylinderBytes = quint64(g.tracksPerCylinder) * g.sectorsPerTrack * g.bytesPerSector;
    // Rejects a cylinder count whose size would pass MaxBytes, without forming the overflowing
    // product.
    if (cylinders > qint64(quint64(MaxBytes) / cylinderBytes))
        return reader.fail(at, QStringLiteral("\"cylinders\" make the drive larger than %1 bytes").arg(MaxBytes));
    // A given size wins; otherwise cylinders times cylinderBytes; otherwise 1 GiB. Missing
    // cylinders follow from the size, rounded down: 1 GiB with the defaults gives 130. When both
    // are given, both are kept even if they disagree.
    if (size < 0)
        size = cylinders >= 0 ? qint64(quint64(cylinders) * cylinderBytes) : qint64(DefaultDriveBytes);
    if (cylinders < 0)
        cylinders = qint64(quint64(size) / cylinderBytes);
    out.sizeBytes = quint64(size);
    g.cylinders = cylinders;
    // Reads out.removable, so readDrive must read "removable" before calling this.
    g.mediaType = out.removable ? RemovableMedia : FixedMedia;
    return true;
}

bool readFailingQueries(DescriptionReader &reader, const QJsonObject &drive, const QString &where, unsigned &out)
{
    QJsonArray list;
    if (!reader.array(drive, QStringLiteral("failingQueries"), where, list))
        return false;
    static const QMap<QString, unsigned> names = { { QStringLiteral("geometry"), GeometryQuery },
        { QStringLiteral("length"), LengthQuery }, { QStringLiteral("deviceNumber"), DeviceNumberQuery },
        { QStringLiteral("descriptor"), DescriptorQuery } };
    // Entries add to the bits already set; a non-string entry reads as an empty name and fails.
    for (const QJsonValue entry : list) {
        if (!names.contains(entry.toString()))
            return reader.fail(where, QStringLiteral("\"failingQueries\" names an unknown query"));
        out |= names.value(entry.toString());
    }
    return true;
}

bool readMethods(DescriptionReader &reader, const QJsonObject &drive, const QString &where, unsigned &out)
{
    // Without the key out keeps its default; with it, out is reset so the list is the whole set
    // and an empty list means no method answers.
    if (!drive.contains(QStringLiteral("methods")))
        return true;
    QJsonArray list;
    if (!reader.array(drive, QStringLiteral("methods"), where, list))
        return false;
    out = 0;
    for (const QJsonValue entry : list) {
        // Non-numbers read as -1 and are rejected, as are fractions such as 1.5; method n sets bit
        // n.
        const double method = entry.toDouble(-1);
        if (method != 0 && method != 1 && method != 2 && method != 3)
            return reader.fail(where, QStringLiteral("\"methods\" holds something other than 0, 1, 2 or 3"));
        out |= 1u << int(method);
    }
    return true;
}

bool readIdentify(DescriptionReader &reader, const QJsonObject &drive, const QString &where, SimulatedIdentify &out)
{
    QJsonObject identify;
    if (!reader.object(drive, QStringLiteral("identify"), where, identify))
        return false;
    const QString at = where + QStringLiteral(".identify");
    const QStringList fieldKeys = { QStringLiteral("model"), QStringLiteral("serial"), QStringLiteral("firmware"),
        QStringLiteral("word80"), QStringLiteral("word81"), QStringLiteral("words") };
    if (!reader.checkKeys(identify, at, fieldKeys + QStringList { QStringLiteral("hex") }))
        return false;
    // A hex block is the whole IDENTIFY answer, so no field may accompany it.
    if (identify.contains(QStringLiteral("hex"))) {
        for (const QString &key : fieldKeys) {
            if (identify.contains(key))
                return reader.fail(at, QStringLiteral("\"hex\" and \"%1\" exclude each other").arg(key));
        }
        return reader.block(identify, QStringLiteral("hex"), at, out.block);
    }
    if (!reader.text(identify, QStringLiteral("model"), at, out.model)
        || !reader.text(identify, QStringLiteral("serial"), at, out.serial)
        || !reader.text(identify, QStringLiteral("firmware"), at, out.firmware)
        || !reader.integer(identify, QStringLiteral("word80"), at, 0, 0xFFFF, out.word80)
        || !reader.integer(identify, QStringLiteral("word81"), at, 0, 0xFFFF, out.word81))
        return false;
    QJsonObject words;
    if (!reader.object(identify, QStringLiteral("words"), at, words))
        return false;
    // Keys are decimal word indexes; each value goes to extraWords, which the block builder writes
    // after every other word, so it can replace them.
    for (auto it = words.begin(); it != words.end(); ++it) {
        bool ok = false;
        const int index = it.key().toInt(&ok);
        if (!ok || index < 0 || index > 255)
            return reader.fail(at, QStringLiteral("\"words\" key \"%1\" is not a word index 0 to 255").arg(it.key()));
        int value = 0;
        if (!reader.integer(words, it.key(), at + QStringLiteral(".words"), 0, 0xFFFF, value))
            return false;
        out.extraWords.insert(index, value);
    }
    return true;
}

bool readAttribute(DescriptionReader &reader, const QJsonValue &entry, const QString &at, SimulatedAttribute &out)
{
    if (!entry.isObject())
        return reader.fail(at, QStringLiteral("not an object"));
    const QJsonObject attribute = entry.toObject();
    if (!reader.checkKeys(attribute, at,
            { QStringLiteral("id"), QStringLiteral("flags"), QStringLiteral("value"), QStringLiteral("worst"),
                QStringLiteral("raw"), QStringLiteral("threshold") }))
        return false;
    // id is required and must be 1 to 255; value defaults to 100 when left out.
    if (!attribute.contains(QStringLiteral("id")))
        return reader.fail(at, QStringLiteral("\"id\" is missing"));
    out.value = 100;
    // -1 marks worst as absent; it then copies value, so an attribute with value 90 and no worst
    // gets worst 90.
    out.worst = -1;
    if (!reader.integer(attribute, QStringLiteral("id"), at, 1, 255, out.id)
        || !reader.integer(attribute, QStringLiteral("flags"), at, 0, 0xFFFF, out.flags)
        || !reader.integer(attribute, QStringLiteral("value"), at, 0, 255, out.value)
        || !reader.integer(attribute, QStringLiteral("worst"), at, 0, 255, out.worst)
        || !reader.integer(attribute, QStringLiteral("raw"), at, 0, MaxRaw, out.raw)
        || !reader.integer(attribute, QStringLiteral("threshold"), at, 0, 255, out.threshold))
        return false;
    if (out.worst < 0)
        out.worst = out.value;
    return true;
}

bool readSmart(DescriptionReader &reader, const QJsonObject &drive, const QString &where, SimulatedSmart &out)
{
    QJsonObject smart;
    if (!reader.object(drive, QStringLiteral("smart"), where, smart))
        return false;
    const QString at = where + QStringLiteral(".smart");
    if (!reader.checkKeys(smart, at,
            { QStringLiteral("enabled"), QStringLiteral("revision"), QStringLiteral("attributes"),
                QStringLiteral("offlineStatus"), QStringLiteral("selfTestStatus"), QStringLiteral("offlineCapability"),
                QStringLiteral("capability"), QStringLiteral("dataHex"), QStringLiteral("thresholdsHex") }))
        return false;
    QJsonArray attributes;
    // dataHex and thresholdsHex are independent: either may be given alone, and the other block is
    // then built from the attributes.
    if (!reader.boolean(smart, QStringLiteral("enabled"), at, out.enabled)
        || !reader.integer(smart, QStringLiteral("revision"), at, 0, 0xFFFF, out.revision)
        || !reader.integer(smart, QStringLiteral("offlineStatus"), at, 0, 255, out.offlineStatus)
        || !reader.integer(smart, QStringLiteral("selfTestStatus"), at, 0, 255, out.selfTestStatus)
        || !reader.integer(smart, QStringLiteral("offlineCapability"), at, 0, 255, out.offlineCapability)
        || !reader.integer(smart, QStringLiteral("capability"), at, 0, 0xFFFF, out.capability)
        || !reader.block(smart, QStringLiteral("dataHex"), at, out.dataBlock)
        || !reader.block(smart, QStringLiteral("thresholdsHex"), at, out.thresholdBlock)
        || !reader.array(smart, QStringLiteral("attributes"), at, attributes))
        return false;
    // simulatedSmartDataBlock also clamps the count to SmartEntryCount.
    if (attributes.size() > 30)
        return reader.fail(at, QStringLiteral("a data block holds at most 30 attributes"));
    for (int i = 0; i < attributes.size(); ++i) {
        SimulatedAttribute attribute;
        if (!readAttribute(reader, attributes.at(i), at + QStringLiteral(".attributes[%1]").arg(i), attribute))
            return false;
        out.attributes.append(attribute);
    }
    return true;
}

bool readUnreadable(
    DescriptionReader &reader, const QJsonObject &drive, const QString &where, QVector<SimulatedSectorRange> &out)
{
    QJsonArray ranges;
    if (!reader.array(drive, QStringLiteral("unreadableSectors"), where, ranges))
        return false;
    for (int i = 0; i < ranges.size(); ++i) {
        const QString at = where + QStringLiteral(".unreadableSectors[%1]").arg(i);
        // A non-list entry reads as an empty array and fails the pair check.
        const QJsonArray pair = ranges.at(i).toArray();
        if (pair.size() != 2)
            return reader.fail(at, QStringLiteral("not a [first, last] pair"));
        // Wrapping the pair in an object lets integer() apply the same number rules and range to
        // both bounds.
        const QJsonObject bounds { { QStringLiteral("first"), pair.at(0) }, { QStringLiteral("last"), pair.at(1) } };
        SimulatedSectorRange range;
        if (!reader.integer(bounds, QStringLiteral("first"), at, 0, MaxBytes, range.first)
            || !reader.integer(bounds, QStringLiteral("last"), at, 0, MaxBytes, range.last))
            return false;
        // Ranges are inclusive, in the 512-byte sectors readSectors counts; a single sector is [n,
        // n]. Overlap and ranges past the drive's end are accepted.
        if (range.first > range.last)
            return reader.fail(at, QStringLiteral("first sector beyond the last"));
        out.append(range);
    }
    return true;
}

bool readDrive(DescriptionReader &reader, const QJsonValue &entry, const QString &where, const QString &baseDirectory,
    SimulatedDrive &out)
{
    if (!entry.isObject())
        return reader.fail(where, QStringLiteral("not an object"));
    const QJsonObject drive = entry.toObject();
    if (!reader.checkKeys(drive, where, DriveKeys))
        return false;
    // probe is required; name and deviceNumber default from it, so probe 2 gives sdc and device
    // number 2.
    if (!drive.contains(QStringLiteral("probe")))
        return reader.fail(where, QStringLiteral("\"probe\" is missing"));
    if (!reader.integer(drive, QStringLiteral("probe"), where, 0, 999, out.probeNumber))
        return false;
    out.name = defaultDriveName(out.probeNumber);
    out.deviceNumber = out.probeNumber;
    QString image;
    QString readCounter;
    // Order matters: "removable" is read before readGeometry, which derives mediaType from it.
    if (!reader.text(drive, QStringLiteral("name"), where, out.name)
        || !reader.boolean(drive, QStringLiteral("removable"), where, out.removable)
        || !reader.boolean(drive, QStringLiteral("opens"), where, out.opens) || !readGeometry(reader, drive, where, out)
        || !reader.integer(drive, QStringLiteral("deviceNumber"), where, -1, 0x7FFFFFFF, out.deviceNumber)
        || !readFailingQueries(reader, drive, where, out.failingQueries)
        || !readMethods(reader, drive, where, out.methods) || !readIdentify(reader, drive, where, out.identify)
        || !readSmart(reader, drive, where, out.smart)
        || !reader.boolean(drive, QStringLiteral("predictsFailure"), where, out.predictsFailure)
        || !reader.boolean(drive, QStringLiteral("hangs"), where, out.hangs)
        || !reader.integer(drive, QStringLiteral("hangSeconds"), where, 0, MaxHangSeconds, out.hangSeconds)
        || !reader.text(drive, QStringLiteral("image"), where, image)
        || !readUnreadable(reader, drive, where, out.unreadableSectors)
        || !reader.integer(drive, QStringLiteral("readDelayMs"), where, 0, 10000, out.readDelayMs)
        || !readPowerMode(reader, drive, where, out.powerMode)
        || !reader.text(drive, QStringLiteral("readCounter"), where, readCounter))
        return false;
    // Checked after reading, so an explicit empty name also fails.
    if (out.name.isEmpty() || out.name.contains(QLatin1Char('/')))
        return reader.fail(where, QStringLiteral("\"name\" must be a non-empty name without \"/\""));

    // Without texts of its own the descriptor carries the IDENTIFY serial, as sysfs does for ATA disks.
    out.descriptor.serial = out.identify.serial;
    // The serial is set before the descriptor object is read, so a descriptor "serial" replaces
    // the IDENTIFY one.
    QJsonObject descriptor;
    if (!reader.object(drive, QStringLiteral("descriptor"), where, descriptor))
        return false;
    const QString at = where + QStringLiteral(".descriptor");
    if (!reader.checkKeys(descriptor, at,
            { QStringLiteral("vendor"), QStringLiteral("product"), QStringLiteral("revision"),
                QStringLiteral("serial") })
        || !reader.text(descriptor, QStringLiteral("vendor"), at, out.descriptor.vendor)
        || !reader.text(descriptor, QStringLiteral("product"), at, out.descriptor.product)
        || !reader.text(descriptor, QStringLiteral("revision"), at, out.descriptor.revision)
        || !reader.text(descriptor, QStringLiteral("serial"), at, out.descriptor.serial))
        return false;

    // Relative paths resolve against the description's directory; absolute ones stay as they are.
    if (!image.isEmpty())
        out.imagePath = QDir(baseDirectory).absoluteFilePath(image);
    if (!readCounter.isEmpty())
        out.readCounterPath = QDir(baseDirectory).absoluteFilePath(readCounter);
    return true;
}

bool readVolume(DescriptionReader &reader, const QJsonValue &entry, const QString &where, PlatformVolume &out)
{
    if (!entry.isObject())
        return reader.fail(where, QStringLiteral("not an object"));
    const QJsonObject volume = entry.toObject();
    if (!reader.checkKeys(volume, where,
            { QStringLiteral("name"), QStringLiteral("mountPoint"), QStringLiteral("label"),
                QStringLiteral("fileSystem"), QStringLiteral("serial"), QStringLiteral("totalBytes"),
                QStringLiteral("freeBytes"), QStringLiteral("deviceNumber"), QStringLiteral("fixed"),
                QStringLiteral("spaceKnown"), QStringLiteral("infoKnown") }))
        return false;
    if (!volume.contains(QStringLiteral("name")))
        return reader.fail(where, QStringLiteral("\"name\" is missing"));
    // spaceKnown and infoKnown default to true unless the volume says otherwise.
    out.spaceKnown = true;
    out.infoKnown = true;
    if (!reader.text(volume, QStringLiteral("name"), where, out.name)
        || !reader.text(volume, QStringLiteral("mountPoint"), where, out.mountPoint)
        || !reader.text(volume, QStringLiteral("label"), where, out.label)
        || !reader.text(volume, QStringLiteral("fileSystem"), where, out.fileSystem)
        || !reader.integer(volume, QStringLiteral("totalBytes"), where, 0, MaxBytes, out.totalBytes)
        || !reader.integer(volume, QStringLiteral("freeBytes"), where, 0, MaxBytes, out.freeBytes)
        || !reader.integer(volume, QStringLiteral("deviceNumber"), where, -1, 0x7FFFFFFF, out.deviceNumber)
        || !reader.boolean(volume, QStringLiteral("fixed"), where, out.fixed)
        || !reader.boolean(volume, QStringLiteral("spaceKnown"), where, out.spaceKnown)
        || !reader.boolean(volume, QStringLiteral("infoKnown"), where, out.infoKnown))
        return false;
    // Compared after both are read, so the order of keys in the file does not matter.
    if (out.freeBytes > out.totalBytes)
        return reader.fail(where, QStringLiteral("more free bytes than total bytes"));

    // The serial is always shown in hexadecimal, so a text is read as hexadecimal ("0A1B-2C3D" too).
    const QJsonValue serial = volume.value(QStringLiteral("serial"));
    if (serial.isString()) {
        // Dashes are dropped and an optional 0x prefix removed before parsing: "0A1B-2C3D" gives
        // 0x0A1B2C3D. An empty text fails.
        QString digits = serial.toString().remove(QLatin1Char('-')).trimmed();
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            digits.remove(0, 2);
        bool ok = false;
        const qulonglong value = digits.toULongLong(&ok, 16);
        if (!ok || value > 0xFFFFFFFFull)
            return reader.fail(where, QStringLiteral("\"serial\" is not a 32-bit hexadecimal number"));
        out.serial = quint32(value);
    } else if (!reader.integer(volume, QStringLiteral("serial"), where, 0, 0xFFFFFFFFll, out.serial)) {
        return false;
    }
    return true;
}

} // namespace

// Returns the first match; parseSimulatedMachine keeps probe numbers unique. The pointer lives
// only as long as this machine, so openDrive copies the drive into its handle before its temporary
// machine goes.
const SimulatedDrive *SimulatedMachine::driveByProbe(int probeNumber) const
{
    for (const SimulatedDrive &drive : drives) {
        if (drive.probeNumber == probeNumber)
            return &drive;
    }
    return nullptr;
}

// path() is compared exactly; parseSimulatedMachine keeps names unique.
const SimulatedDrive *SimulatedMachine::driveByPath(const QString &path) const
{
    for (const SimulatedDrive &drive : drives) {
        if (drive.path() == path)
            return &drive;
    }
    return nullptr;
}

QString defaultDriveName(int probeNumber)
{
    // Bijective base 26, as the kernel names SCSI disks: 0 a, 25 z, 26 aa.
    QString letters;
    // Probe 27 gives n = 28: (28 - 1) % 26 = 1 gives 'b', then n = 27 / 26 = 1 gives 'a', so
    // "sdab".
    for (int n = probeNumber + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QLatin1Char(char('a' + (n - 1) % 26)));
    return QStringLiteral("sd") + letters;
}

bool parseSimulatedMachine(
    const QByteArray &json, const QString &baseDirectory, SimulatedMachine &machine, QString &error)
{
    // Cleared first so any failure leaves an empty machine; the result is built in parsed and
    // assigned only on success.
    machine = SimulatedMachine();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("not valid JSON at offset %1: %2").arg(parseError.offset).arg(parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        error = QStringLiteral("the description is not a JSON object");
        return false;
    }

    DescriptionReader reader;
    const QJsonObject root = document.object();
    QJsonArray drives;
    QJsonArray volumes;
    SimulatedMachine parsed;
    // Missing "drives" or "volumes" keys leave empty lists and give a machine without them.
    bool ok = reader.checkKeys(root, QString(), { QStringLiteral("drives"), QStringLiteral("volumes") })
        && reader.array(root, QStringLiteral("drives"), QString(), drives)
        && reader.array(root, QStringLiteral("volumes"), QString(), volumes);
    QSet<int> probes;
    QSet<QString> names;
    // The loop stops at the first failure; a repeated probe number or name is reported at the
    // later drive.
    for (int i = 0; ok && i < drives.size(); ++i) {
        const QString where = QStringLiteral("drives[%1]").arg(i);
        SimulatedDrive drive;
        ok = readDrive(reader, drives.at(i), where, baseDirectory, drive);
        if (ok && probes.contains(drive.probeNumber))
            ok = reader.fail(where, QStringLiteral("probe number %1 is used twice").arg(drive.probeNumber));
        if (ok && names.contains(drive.name))
            ok = reader.fail(where, QStringLiteral("name \"%1\" is used twice").arg(drive.name));
        probes.insert(drive.probeNumber);
        names.insert(drive.name);
        parsed.drives.append(drive);
    }
    for (int i = 0; ok && i < volumes.size(); ++i) {
        PlatformVolume volume;
        ok = readVolume(reader, volumes.at(i), QStringLiteral("volumes[%1]").arg(i), volume);
        parsed.volumes.append(volume);
    }
    if (!ok) {
        error = reader.error;
        return false;
    }
    machine = parsed;
    return true;
}

bool loadSimulatedMachine(const QString &path, SimulatedMachine &machine, QString &error)
{
    machine = SimulatedMachine();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // The description's own directory becomes the base for relative image and read-counter paths.
    return parseSimulatedMachine(file.readAll(), QFileInfo(path).absolutePath(), machine, error);
}
