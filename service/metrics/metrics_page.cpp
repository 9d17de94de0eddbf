// Builds the metrics page from the drive records.
#include "service/metrics/metrics_page.h"

#include "common/smart_catalogue.h"
#include "service/disk/smart_decode.h"

namespace {

// One metric family: its HELP and TYPE lines once, then every sample.
class Family {
public:
    // Writes the HELP and TYPE lines at once, so families appear in construction order. Each
    // family's samples must all be written before the next family is built, and the page must
    // outlive the family.
    Family(QByteArray &page, const char *name, const char *type, const char *help)
        : m_page(page)
        , m_name(name)
    {
        m_page += "# HELP ";
        m_page += name;
        m_page += ' ';
        m_page += help;
        m_page += "\n# TYPE ";
        m_page += name;
        m_page += ' ';
        m_page += type;
        m_page += '\n';
    }

    // labels: already formatted as name="value" pairs separated by commas.
    void sample(const QByteArray &labels, qint64 value) { line(labels, QByteArray::number(value)); }
    void sampleUnsigned(const QByteArray &labels, quint64 value) { line(labels, QByteArray::number(value)); }
    // Uses ten significant digits: a progress of 0.42 prints as 0.42, and 44442000 seconds prints
    // as 44442000.
    void sampleReal(const QByteArray &labels, double value) { line(labels, QByteArray::number(value, 'g', 10)); }

private:
    void line(const QByteArray &labels, const QByteArray &value)
    {
        m_page += m_name;
        // With no labels the braces are left out, as in tarnwatch_drives 3.
        if (!labels.isEmpty()) {
            m_page += '{';
            m_page += labels;
            m_page += '}';
        }
        m_page += ' ';
        m_page += value;
        m_page += '\n';
    }

    QByteArray &m_page;
    const char *m_name;
};

QByteArray label(const char *name, const QString &value)
{
    // For example, device and /dev/sda give device="/dev/sda", with the value escaped.
    return QByteArray(name) + "=\"" + escapeLabelValue(value) + '"';
}

QByteArray deviceLabel(const DriveRecord &drive)
{
    return label("device", drive.path);
}

QByteArray attributeLabels(const DriveRecord &drive, const AttributeRecord &attribute)
{
    // Keys each attribute line by drive, numeric id and the catalogue's name for that id.
    return deviceLabel(drive) + ',' + label("id", QString::number(attribute.id)) + ','
        + label("name", smartAttributeName(attribute.id));
}

bool judged(const DriveRecord &drive)
{
    // A drive counts as judged only when it has S.M.A.R.T. data (state 1 or above) and is
    // monitored; unjudged drives get status 0 and no health line.
    return drive.smartState >= 1 && drive.monitored;
}

// Attribute 9's count in seconds, by the unit the drive counts in; negative when the unit is not known.
double powerOnSeconds(const DriveRecord &drive)
{
    // For example, a raw count of 12345 in hours gives 44442000 seconds, and 100 half-minutes give
    // 3000.
    switch (drive.powerOnUnit) {
    case PowerOnUnitHours:
        return drive.powerOnRaw * 3600.0;
    case PowerOnUnitMinutes:
        return drive.powerOnRaw * 60.0;
    case PowerOnUnitHalfMinutes:
        return drive.powerOnRaw * 30.0;
    case PowerOnUnitSeconds:
        return double(drive.powerOnRaw);
    default:
        return -1;
    }
}

using AttributeField = qint64 (*)(const AttributeRecord &);

// Writes one line per attribute of every drive; field picks which of the attribute's numbers is
// reported.
void attributeFamily(
    QByteArray &page, const QVector<DriveRecord> &drives, const char *name, const char *help, AttributeField field)
{
    Family family(page, name, "gauge", help);
    for (const DriveRecord &drive : drives)
        for (const AttributeRecord &attribute : drive.attributes)
            family.sample(attributeLabels(drive, attribute), field(attribute));
}

} // namespace

QByteArray escapeLabelValue(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    QByteArray escaped;
    escaped.reserve(utf8.size());
    for (const char c : utf8) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

QByteArray metricsPage(const QVector<DriveRecord> &drives, const QVector<ScanState> &scans, qint32 overallStatus)
{
    QByteArray page;
    // This is only a size estimate: the page still grows past it when there are many attributes or
    // volumes.
    page.reserve(4096 + 2048 * drives.size());

    // Unlabelled families use a temporary Family, which writes its header and its single sample in
    // one expression.
    Family(page, "tarnwatch_overall_status", "gauge",
        "Worst status of the judged drives: 0 none judged, 1 OK, 2 WARNING, 3 ALARM.")
        .sample({}, overallStatus);
    Family(page, "tarnwatch_drives", "gauge", "Number of fixed drives detected.").sample({}, drives.size());

    Family info(page, "tarnwatch_drive_info", "gauge", "Identity of a drive; always 1.");
    for (const DriveRecord &drive : drives)
        info.sample(deviceLabel(drive) + ',' + label("model", drive.model) + ',' + label("serial", drive.serial) + ','
                + label("firmware", drive.firmware),
            1);

    Family status(page, "tarnwatch_drive_status", "gauge",
        "Health status of a drive: 0 not judged (no S.M.A.R.T. data or not monitored), 1 OK, 2 WARNING, 3 ALARM.");
    for (const DriveRecord &drive : drives)
        status.sample(deviceLabel(drive), judged(drive) ? drive.healthStatus : 0);

    Family health(page, "tarnwatch_drive_health_percent", "gauge",
        "Health of a judged drive from its worst pre-failure attribute, 0 to 100.");
    for (const DriveRecord &drive : drives)
        if (judged(drive))
            health.sample(deviceLabel(drive), drive.healthPercent);

    Family temperature(
        page, "tarnwatch_drive_temperature_celsius", "gauge", "Temperature of a drive at its last S.M.A.R.T. read.");
    // Temperature needs S.M.A.R.T. data but not monitoring, unlike health.
    for (const DriveRecord &drive : drives)
        if (drive.smartState >= 1 && drive.temperaturePresent)
            temperature.sample(deviceLabel(drive), drive.temperature);

    // Prometheus counts time in seconds; a dashboard divides by 3600 for the hours drives report.
    Family hours(page, "tarnwatch_drive_power_on_seconds", "gauge", "Power-on time of a drive (attribute 9).");
    for (const DriveRecord &drive : drives) {
        // Drives without S.M.A.R.T. data, or with an unknown unit, get no line.
        const double value = drive.smartState >= 1 ? powerOnSeconds(drive) : -1;
        if (value >= 0)
            hours.sampleReal(deviceLabel(drive), value);
    }

    Family asleep(page, "tarnwatch_drive_asleep", "gauge",
        "1 when the last refresh found the drive in standby and left it unread; its values are the last read's.");
    for (const DriveRecord &drive : drives)
        asleep.sample(deviceLabel(drive), drive.asleep ? 1 : 0);

    Family prediction(page, "tarnwatch_drive_failure_predicted", "gauge",
        "The drive's own failure prediction at its last read: 1 predicted, 0 not, -1 not known.");
    for (const DriveRecord &drive : drives)
        if (drive.smartState >= 0)
            prediction.sample(deviceLabel(drive), drive.failurePrediction);

    Family lastRead(page, "tarnwatch_drive_last_read_timestamp_seconds", "gauge",
        "Unix time of the last successful S.M.A.R.T. read of a drive.");
    for (const DriveRecord &drive : drives)
        if (drive.lastReadTime.isValid())
            lastRead.sampleReal(deviceLabel(drive), drive.lastReadTime.toMSecsSinceEpoch() / 1000.0);

    // Each of the four attribute families makes its own pass over every drive's attributes.
    attributeFamily(page, drives, "tarnwatch_drive_attribute_value", "Normalized value of a S.M.A.R.T. attribute.",
        [](const AttributeRecord &a) { return qint64(a.value); });
    attributeFamily(page, drives, "tarnwatch_drive_attribute_worst",
        "Worst normalized value of a S.M.A.R.T. attribute.", [](const AttributeRecord &a) { return qint64(a.worst); });
    attributeFamily(page, drives, "tarnwatch_drive_attribute_threshold", "Failure threshold of a S.M.A.R.T. attribute.",
        [](const AttributeRecord &a) { return qint64(a.threshold); });
    attributeFamily(page, drives, "tarnwatch_drive_attribute_raw", "Raw value of a S.M.A.R.T. attribute (48 bits).",
        [](const AttributeRecord &a) { return a.raw; });

    // Each family's samples follow its own HELP and TYPE lines.
    Family size(page, "tarnwatch_volume_size_bytes", "gauge", "Size of a volume.");
    for (const DriveRecord &drive : drives)
        for (const VolumeRecord &volume : drive.volumes)
            size.sampleUnsigned(deviceLabel(drive) + ',' + label("volume", volume.root), volume.totalBytes);
    Family freeSpace(page, "tarnwatch_volume_free_bytes", "gauge", "Free space of a volume.");
    for (const DriveRecord &drive : drives)
        for (const VolumeRecord &volume : drive.volumes)
            freeSpace.sampleUnsigned(deviceLabel(drive) + ',' + label("volume", volume.root), volume.freeBytes);

    Family running(page, "tarnwatch_drive_scan_running", "gauge", "1 while a surface scan of the drive runs.");
    for (int i = 0; i < drives.size(); ++i)
        running.sample(deviceLabel(drives.at(i)), i < scans.size() && scans.at(i).running ? 1 : 0);
    Family progress(page, "tarnwatch_drive_scan_progress_ratio", "gauge",
        "Progress of the drive's last or running surface scan, 0 to 1.");
    for (const DriveRecord &drive : drives)
        progress.sampleReal(deviceLabel(drive), qBound(0, drive.scanPercent, 100) / 100.0);
    Family bad(page, "tarnwatch_drive_scan_bad_ranges", "gauge",
        "Number of unreadable sector ranges the surface scans found on the drive.");
    for (const DriveRecord &drive : drives)
        bad.sample(deviceLabel(drive), drive.badRanges.size());
    return page;
}
