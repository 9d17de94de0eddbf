// Whole-disk listing and sysfs identity of the machine's block devices.
#include "platform/linux_block_devices.h"

#include "platform/ata_information_page.h"
#include "platform/scsi_pages.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace {

// Name prefixes that linuxWholeDiskNames drops. Matching is by prefix only, so "md" also drops
// "md127", while "mmcblk0" stays because it starts with "mm", not "md".
const QStringList &excludedPrefixes()
{
    static const QStringList prefixes
        = { QStringLiteral("loop"), QStringLiteral("ram"), QStringLiteral("zram"), QStringLiteral("dm-"),
              QStringLiteral("md"), QStringLiteral("sr"), QStringLiteral("fd"), QStringLiteral("nbd") };
    return prefixes;
}

// Families whose disks are numbered by a letter suffix: a, ..., z, aa, ab, ...
const QStringList &letterNumberedFamilies()
{
    static const QStringList families
        = { QStringLiteral("xvd"), QStringLiteral("sd"), QStringLiteral("hd"), QStringLiteral("vd") };
    return families;
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Splits a name into its family and the runs that follow: "nvme10n1" gives "nvme" and
// {"10", "n", "1"}; "sdaa" gives "sd" and {"aa"}.
void splitDiskName(const QString &name, QString &family, QStringList &runs)
{
    int at = 0;
    // A letter family is taken only when at least one character follows it and every following
    // character is a letter. So "sda" gives "sd" and {"a"}, "sda1" falls through with family "sda"
    // and runs {"1"}, and a bare "sd" gets family "sd" with no runs.
    for (const QString &letters : letterNumberedFamilies()) {
        const int suffix = letters.size();
        if (name.size() > suffix && name.startsWith(letters)
            && std::all_of(name.begin() + suffix, name.end(), isAsciiLetter)) {
            family = letters;
            runs = QStringList(name.mid(suffix));
            return;
        }
    }
    // The family is everything before the first digit; a name without digits is all family and has
    // no runs.
    while (at < name.size() && !isAsciiDigit(name.at(at)))
        ++at;
    family = name.left(at);
    runs.clear();
    while (at < name.size()) {
        const bool digits = isAsciiDigit(name.at(at));
        int end = at;
        while (end < name.size() && isAsciiDigit(name.at(end)) == digits)
            ++end;
        runs << name.mid(at, end - at);
        at = end;
    }
}

// Digit runs and letter suffixes both compare shorter first, then character by character;
// for digits this is numeric order once leading zeros are gone.
int compareRuns(QString left, QString right)
{
    // Leading zeros are stripped only when both runs are digits, and one character is always kept,
    // so "007" becomes "7" and "000" becomes "0"; letter runs keep every character.
    if (!left.isEmpty() && isAsciiDigit(left.at(0)) && !right.isEmpty() && isAsciiDigit(right.at(0))) {
        while (left.size() > 1 && left.startsWith(QLatin1Char('0')))
            left.remove(0, 1);
        while (right.size() > 1 && right.startsWith(QLatin1Char('0')))
            right.remove(0, 1);
    }
    // Shorter wins before any character is looked at: "9" precedes "10", and suffix "z" precedes
    // "aa"; equal lengths fall to plain comparison of the text.
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    return left.compare(right);
}

QByteArray readBinaryAttribute(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A sysfs attribute's text without its closing line feed; empty when missing.
QByteArray readAttribute(const QString &path)
{
    QByteArray text = readBinaryAttribute(path);
    if (text.endsWith('\n'))
        text.chop(1);
    return text;
}

QString attributeText(const QString &path)
{
    return QString::fromLatin1(readAttribute(path));
}

} // namespace

bool diskNameLess(const QString &left, const QString &right)
{
    QString leftFamily, rightFamily;
    QStringList leftRuns, rightRuns;
    splitDiskName(left, leftFamily, leftRuns);
    splitDiskName(right, rightFamily, rightRuns);
    // Different families order by plain string comparison, so every "nvme" name comes before every
    // "sd" name whatever their numbers.
    if (leftFamily != rightFamily)
        return leftFamily < rightFamily;
    // The first differing run decides: for "nvme10n1" against "nvme2n1" the runs "10" and "2" put
    // nvme2n1 first.
    for (int i = 0; i < leftRuns.size() && i < rightRuns.size(); ++i) {
        const int order = compareRuns(leftRuns.at(i), rightRuns.at(i));
        if (order != 0)
            return order < 0;
    }
    // When one name's runs are a prefix of the other's, the one with fewer runs comes first.
    if (leftRuns.size() != rightRuns.size())
        return leftRuns.size() < rightRuns.size();
    // Names that compare equal run by run, such as "nvme01n1" and "nvme1n1", are ordered by their
    // full text so the sort still sees a strict order.
    return left < right;
}

QStringList linuxWholeDiskNames(const QString &sysBlock)
{
    QStringList names;
    const QStringList entries = QDir(sysBlock).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : entries) {
        const bool excluded = std::any_of(excludedPrefixes().begin(), excludedPrefixes().end(),
            [&name](const QString &prefix) { return name.startsWith(prefix); });
        if (!excluded)
            names << name;
    }
    // The sorted position is the probe number: drivePath and queryDeviceNumber both recompute this
    // list and index into it.
    std::sort(names.begin(), names.end(), diskNameLess);
    return names;
}

bool linuxDiskRemovable(const QString &sysBlock, const QString &name)
{
    // The trimmed text must be exactly "1"; a missing attribute reads as empty and so counts as
    // fixed.
    return readAttribute(sysBlock + QLatin1Char('/') + name + QStringLiteral("/removable")).trimmed() == "1";
}

bool isNvmeDiskName(const QString &name)
{
    return name.startsWith(QLatin1String("nvme"));
}

StorageDescriptor linuxDiskDescriptor(
    const QString &sysBlock, const QString &name, const std::function<QByteArray()> &inquireAtaInformation)
{
    const QString disk = sysBlock + QLatin1Char('/') + name;
    const QString device = disk + QStringLiteral("/device/");
    StorageDescriptor descriptor;
    // NVMe disks return early with product, revision and serial only; the vendor stays as
    // default-constructed and none of the fallbacks below run.
    if (isNvmeDiskName(name)) {
        descriptor.product = attributeText(device + QStringLiteral("model"));
        descriptor.revision = attributeText(device + QStringLiteral("firmware_rev"));
        descriptor.serial = attributeText(device + QStringLiteral("serial")).trimmed();
        return descriptor;
    }
    descriptor.vendor = attributeText(device + QStringLiteral("vendor"));
    descriptor.product = attributeText(device + QStringLiteral("model"));
    descriptor.revision = attributeText(device + QStringLiteral("rev"));
    descriptor.serial = attributeText(device + QStringLiteral("serial")).trimmed();
    // Serial sources are tried in order: device/serial, the disk's own serial attribute, then the
    // unit serial number page, each consulted only while the serial is still empty.
    if (descriptor.serial.isEmpty())
        descriptor.serial = attributeText(disk + QStringLiteral("/serial")).trimmed(); // virtio
    if (descriptor.serial.isEmpty())
        descriptor.serial = unitSerialFromVpdPage(readBinaryAttribute(device + QStringLiteral("vpd_pg80")));
    if (descriptor.vendor.trimmed() == QLatin1String("ATA")) {
        // The translation cuts the model to 16 and the firmware to its last 4 characters; the
        // disk's own IDENTIFY, which the kernel keeps, has them whole.
        descriptor.vendor.clear();
        QByteArray page = readBinaryAttribute(device + QStringLiteral("vpd_pg89"));
        if (page.isEmpty() && inquireAtaInformation)
            page = inquireAtaInformation();
        AtaIdentityTexts identity;
        // If the page does not parse, product and revision keep the kernel's texts while the
        // vendor stays cleared.
        if (ataIdentityFromInformationPage(page, identity)) {
            descriptor.product = identity.model;
            descriptor.revision = identity.firmware;
            if (descriptor.serial.isEmpty())
                descriptor.serial = identity.serial;
        }
    }
    return descriptor;
}
