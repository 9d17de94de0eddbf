// Texts of the disk and S.M.A.R.T. pages.
#include "console/core/page_formatting.h"

#include "console/core/disk_summary.h"

namespace {

// The Qt resource prefix of every image this file names.
const char imagePrefix[] = ":/new/prefix1/images/";

QString image(const char *name)
{
    return QString::fromLatin1(imagePrefix) + QLatin1String(name);
}

// "%1 unit " with the singular for 1 and nothing for 0.
QString countPart(qint64 n, const char *singular, const char *plural)
{
    // Zero parts are dropped. For example, 0 years and 2 months gives just "2 months ".
    if (n == 0)
        return QString();
    return QStringLiteral("%1 %2 ").arg(n).arg(QLatin1String(n == 1 ? singular : plural));
}

} // namespace

QString sizeText(quint64 bytes, const QLocale &locale)
{
    // Below 1024 the exact byte count is shown without decimals.
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    static const char *const units[] = { "KB", "MB", "GB", "TB" };
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // Division stops at TB: 1536 bytes gives 1.5 KB, and 5 PB shows as "5120 TB".
    while (unit < 3 && value >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    QLocale plain = locale;
    // Group separators are left out, so the only non-digit left is the decimal point that the
    // trimming below looks for.
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    QString text = plain.toString(value, 'f', 3);
    const QString point = plain.decimalPoint();
    // Zeros are trimmed only after a decimal point, so "10.000" becomes "10" but the zero of a
    // whole number is kept.
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString byteCountText(quint64 bytes, const QLocale &locale)
{
    QLocale grouped = locale;
    // Group separators are forced on. For example, 1000204886016 gives "1,000,204,886,016 bytes"
    // in an English locale.
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(static_cast<qulonglong>(bytes)) + QLatin1String(bytes == 1 ? " byte" : " bytes");
}

QString userCapacityText(quint64 bytes, const QLocale &locale)
{
    return QStringLiteral("%1 (%2)").arg(byteCountText(bytes, locale), sizeText(bytes, locale));
}

QString hexWord(int value)
{
    // Masked to 16 bits with four lowercase hex digits: 0x82 gives "0x0082", and -1 gives
    // "0xffff".
    return QStringLiteral("0x%1").arg(value & 0xffff, 4, 16, QLatin1Char('0'));
}

QStringList offlineStatusLines(int status)
{
    // Bits 0 to 6 are the activity and bit 7 the auto offline flag. For example, 0x82 gives "was
    // completed without error" and Enabled. Activity 1 and 7 to 63 show as Reserved; 64 to 127
    // show as Vendor Specific.
    const int activity = status & 0x7f;
    QString text;
    switch (activity) {
    case 0:
        text = QStringLiteral("was never started");
        break;
    case 2:
        text = QStringLiteral("was completed without error");
        break;
    case 3:
        text = QStringLiteral("is in progress");
        break;
    case 4:
        text = QStringLiteral("was suspended by an interrupting command from host");
        break;
    case 5:
        text = QStringLiteral("was aborted by an interrupting command from host");
        break;
    case 6:
        text = QStringLiteral("was aborted by the device with a fatal error");
        break;
    default:
        text = activity < 64 ? QStringLiteral("is in a Reserved state")
                             : QStringLiteral("is in a Vendor Specific state");
    }
    return { QStringLiteral("   Offline data collection activity %1.").arg(text),
        (status & 0x80) ? QStringLiteral("   Auto Offline Data Collection: Enabled.")
                        : QStringLiteral("   Auto Offline Data Collection: Disabled.") };
}

QStringList offlineCapabilityLines(int capability)
{
    // Zero gives one line; otherwise each of bits 0 to 6 gives one line, with a set bit picking
    // the first text. For example, 0x5B (bits 0, 1, 3, 4 and 6 set) gives "Suspend" for bit 2 and
    // "No Conveyance" for bit 5.
    if (capability == 0)
        return { QStringLiteral("   Offline data collection not supported") };
    static const char *const lines[7][2] = {
        { "   SMART execute Offline immediate", "   No SMART execute Offline immediate" },
        { "   Auto Offline data collection on/off support", "   No Auto Offline data collection support" },
        { "   Abort Offline collection upon new command", "   Suspend Offline collection upon new command" },
        { "   Offline surface scan supported", "   No Offline surface scan supported" },
        { "   Self-test supported", "   No Self-test supported" },
        { "   Conveyance Self-test supported", "   No Conveyance Self-test supported" },
        { "   Selective Self-test supported", "   No Selective Self-test supported" },
    };
    QStringList result;
    for (int bit = 0; bit < 7; ++bit)
        result << QLatin1String(lines[bit][(capability >> bit) & 1 ? 0 : 1]);
    return result;
}

QStringList smartCapabilityLines(int capability)
{
    // Zero gives one line. Otherwise bit 0 picks one of two lines, and bit 1 adds the timer line
    // only when set.
    if (capability == 0)
        return { QStringLiteral("   Automatic saving of SMART data is not implemented") };
    QStringList result;
    result << ((capability & 1) ? QStringLiteral("   Saves SMART data before entering power-saving mode")
                                : QStringLiteral("   Does not save SMART data before tentering power-saving mode"));
    if (capability & 2)
        result << QStringLiteral("   Supports SMART auto save timer");
    return result;
}

// Unit kinds 1 to 4 turn the raw count into hours by dividing by 1, 60, 120 or 3600; any other
// kind shows "Unknown".
QString workTimeText(int unitKind, qint64 value)
{
    qint64 h = 0;
    switch (unitKind) {
    case 1:
        h = value;
        break;
    case 2:
        h = value / 60;
        break;
    case 3:
        h = value / 120;
        break;
    case 4:
        h = value / 3600;
        break;
    default:
        return QStringLiteral("Unknown");
    }
    // Fixed lengths are used: a year is 8760 h, a month 720 h and a day 24 h. For example, 10000 h
    // gives "1 year 1 month 21 days 16 hours. (10000 hours)".
    const qint64 years = h / 8760;
    const qint64 months = (h % 8760) / 720;
    const qint64 days = ((h % 8760) % 720) / 24;
    const qint64 hours = ((h % 8760) % 720) % 24;
    // The hours part is always present, even when it is 0.
    return countPart(years, "year", "years") + countPart(months, "month", "months") + countPart(days, "day", "days")
        + QStringLiteral("%1 %2. ").arg(hours).arg(QLatin1String(hours == 1 ? "hour" : "hours"))
        + QStringLiteral("(%1 hours)").arg(h);
}

QString workTimeLine(const DiskInfo &disk)
{
    const QString label = QStringLiteral("<B>Work Time:</B> ");
    // Unit kind 0: the disk has no power-on attribute.
    if (disk.smartState < 1 || disk.powerOnUnit == 0)
        return label + QStringLiteral("Not supported");
    return label + workTimeText(disk.powerOnUnit, disk.powerOnRaw);
}

QVector<InfoRow> diskInfoRows(const DiskInfo &disk, const QLocale &locale)
{
    return {
        { QStringLiteral("Disk Model"), disk.model, {} },
        { QStringLiteral("Serial Number"), disk.serial, {} },
        { QStringLiteral("Firmware Version"), disk.firmware, {} },
        { QStringLiteral("User Capacity"), userCapacityText(disk.sizeBytes, locale), {} },
        { QStringLiteral("ATA Version"), disk.ataMajor < 0 ? QStringLiteral("N/A") : QString::number(disk.ataMajor),
            {} },
        { QStringLiteral("ATA Standard"), disk.ataVersionText, {} },
        { QStringLiteral("SMART Support"),
            disk.smartState >= 1 ? QStringLiteral("Enabled") : QStringLiteral("Disabled"), {} },
    };
}

QVector<InfoRow> advancedRows(const DiskInfo &disk)
{
    return {
        { QStringLiteral("Cylinders"), QString::number(disk.cylinders), {} },
        { QStringLiteral("Tracks per cylinder"), QString::number(disk.tracksPerCylinder), {} },
        { QStringLiteral("Sectors per track"), QString::number(disk.sectorsPerTrack), {} },
        { QStringLiteral("Bytes per sector"), QString::number(disk.bytesPerSector), {} },
        { QStringLiteral("Offline data collection status"), hexWord(disk.offlineStatus),
            offlineStatusLines(disk.offlineStatus) },
        { QStringLiteral("Offline data collection capabilities"), hexWord(disk.offlineCapability),
            offlineCapabilityLines(disk.offlineCapability) },
        { QStringLiteral("SMART capabilities"), hexWord(disk.smartCapability),
            smartCapabilityLines(disk.smartCapability) },
        { QStringLiteral("SMART Attributes Data Structure revision number"), QString::number(disk.attributeCount), {} },
    };
}

QVector<InfoRow> volumeRows(const DiskInfo &disk, const QLocale &locale)
{
    QVector<InfoRow> rows;
    // Each volume gives one row with one child line; a disk without volumes gives no rows.
    for (const VolumeInfo &volume : disk.volumes) {
        InfoRow row;
        row.name = QStringLiteral("%1 (%2) Free %3 of %4")
                       .arg(volume.root, volume.label, sizeText(volume.freeBytes, locale),
                           sizeText(volume.totalBytes, locale));
        row.children << QStringLiteral("File system (%1). Serial number (%2).").arg(volume.fileSystem, volume.serial);
        rows << row;
    }
    return rows;
}

// The value is brought to a percentage: up to 100 it is kept, 101 to 200 is halved (150 gives 75),
// and above that it is scaled against 253 (253 gives 100).
int attributePercent(int value)
{
    if (value <= 100)
        return value;
    if (value <= 200)
        return value * 100 / 200;
    return value * 100 / 253;
}

bool isInformationAttribute(const SmartAttribute &attribute)
{
    // Information attributes get an empty percent column.
    return attribute.advisory == 1 && attribute.performance == 0;
}

QString percentColumnText(const SmartAttribute &attribute)
{
    if (isInformationAttribute(attribute))
        return QString();
    return QStringLiteral("%1%").arg(attributePercent(attribute.value));
}

QString attributeTypeIcon(int advisory, int performance)
{
    // The two flags pick one of four icons.
    if (advisory == 0)
        return image(performance == 0 ? "attr_health.png" : "attr_h_p.png");
    return image(performance == 0 ? "attr_info.png" : "attr_perf.png");
}

QString rawValueText(qint64 raw)
{
    // The raw value is shown as unsigned uppercase hex, so -1 shows as FFFFFFFFFFFFFFFF.
    return QString::number(static_cast<quint64>(raw), 16).toUpper();
}

QString smartReportText(const HostRecord &host)
{
    // A host known only by name, with a null address, shows the name.
    const QString address = host.address.isNull() ? host.hostName : host.address.toString();
    QString text = QStringLiteral("Computer name: %1. IP: %2\r\n").arg(host.computerName, address);
    for (int d = 0; d < host.disks.size(); ++d) {
        // Devices are numbered from 0 and raw values are written in decimal here, unlike
        // rawValueText; every line ends in CRLF.
        text += QStringLiteral("Device %1 SMART Info (ID/Value/Raw Value/Worst/Treshold)\r\n").arg(d);
        for (const SmartAttribute &a : host.disks[d].attributes)
            text
                += QStringLiteral("%1 %2 %3 %4 %5\r\n").arg(a.id).arg(a.value).arg(a.raw).arg(a.worst).arg(a.threshold);
        text += QStringLiteral("------------------------\r\n");
    }
    return text;
}

StatusLineText computerStatusLine(const HostRecord &host)
{
    // Not monitoring takes precedence over disconnected, and both take precedence over hostStatus.
    if (!host.monitoring)
        return { image("ws_stop_large.png"), QStringLiteral("Status: Not Monitoring") };
    if (!host.lastExchangeOk)
        return { image("ws_disc_large.png"), QStringLiteral("Status: Disconnected") };
    switch (host.hostStatus) {
    case 1:
        return { image("ws_ok_large.png"), QStringLiteral("Status: OK") };
    case 2:
        return { image("ws_warn_large.png"), QStringLiteral("Status: WARNING") };
    case 3:
        return { image("ws_al_large.png"), QStringLiteral("Status: ALARM") };
    default:
        // A hostStatus of 0, or any value outside 1 to 3, lands here.
        return { image("ws_unknown_large.png"), QStringLiteral("Status: No SMART supported disk") };
    }
}

StatusLineText diskHealthLine(const DiskInfo &disk, bool monitoring)
{
    if (!monitoring)
        return { image("l_Drive_St.png"), QStringLiteral("<B>Not Monitoring") };
    // Any result outside 1 to 3 shows as not supported.
    switch (judgedDiskStatus(disk)) {
    case 1:
        return { image("l_Drive_Ok.png"), QStringLiteral("<B>Health Status: OK") };
    case 2:
        return { image("l_Drive_Wr.png"), QStringLiteral("<B>Health Status: WARNING") };
    case 3:
        return { image("l_Drive_Al.png"), QStringLiteral("<B>Health Status: ALARM") };
    default:
        return { image("l_Drive_Un.png"), QStringLiteral("<B>SMART not supported") };
    }
}

int temperatureInDisplayUnit(int celsius, bool fahrenheit)
{
    // Integer arithmetic truncates: 37 C gives 333 / 5 = 66, plus 32 = 98 F.
    return fahrenheit ? celsius * 9 / 5 + 32 : celsius;
}

StatusLineText thermometer(const DiskInfo &disk, bool monitoring, bool fahrenheit)
{
    // These two cases return an image and no text.
    if (!monitoring)
        return { image("term_not_mon.png"), QString() };
    if (!disk.temperaturePresent)
        return { image("term_not_sup.png"), QString() };
    const int degrees = temperatureInDisplayUnit(disk.temperature, fahrenheit);
    const QString text = (fahrenheit ? QStringLiteral("%1 F") : QStringLiteral("%1 C")).arg(degrees);
    // The image depends only on the unit; the reading is carried in the text.
    return { image(fahrenheit ? "term_empty_F.png" : "term_empty.png"), text };
}
