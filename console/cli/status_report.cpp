// Tables and JSON of tarnwatch-status.
#include "console/cli/status_report.h"

#include "console/core/disk_summary.h"
#include "console/core/host_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

const HostRecord &recordOf(const PolledHost &polled)
{
    // polled.host must be a valid index. The formatters call this only for reachable hosts.
    return hostTable.at(static_cast<size_t>(polled.host));
}

bool reachable(const PolledHost &polled)
{
    // This is the client's error code; only 0 counts as reachable.
    return polled.error == 0;
}

QString temperatureText(const DiskInfo &disk)
{
    return disk.temperaturePresent ? QStringLiteral("%1 °C").arg(disk.temperature) : QStringLiteral("-");
}

QString powerOnText(const DiskInfo &disk)
{
    // A negative count from powerOnHours means no value is known, and "-" is printed.
    const qint64 hours = powerOnHours(disk);
    return hours < 0 ? QStringLiteral("-") : QStringLiteral("%1 h").arg(hours);
}

QString healthText(const DiskInfo &disk)
{
    // A disk with judged status 0 gets "-" instead of a percentage; the JSON gives null in the
    // same case.
    return judgedDiskStatus(disk) == 0 ? QStringLiteral("-") : QStringLiteral("%1 %").arg(disk.healthPercent);
}

// Left-aligned columns two spaces apart.
QString table(const QVector<QStringList> &rows)
{
    // widths grows to the length of the longest row, and each entry becomes the widest cell in its
    // column.
    QVector<int> widths;
    for (const QStringList &row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (int i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row.at(i).size());
    }
    QString text;
    for (const QStringList &row : rows) {
        QString line = QStringLiteral("  ");
        // Every cell but the last is padded to its column's width plus two, and the last is left
        // bare so lines carry no trailing blanks. For example, in a column 4 wide, "0" becomes "0"
        // plus five spaces.
        for (int i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row.at(i).leftJustified(widths[i] + 2) : row.at(i);
        text += line + QLatin1Char('\n');
    }
    return text;
}

} // namespace

int statusExitCode(const QVector<PolledHost> &polled)
{
    int code = 0;
    // An unreachable host makes the code 2 at once, and the remaining hosts are not looked at.
    for (const PolledHost &p : polled) {
        if (!reachable(p))
            return 2;
        const int status = hostWorstStatus(recordOf(p));
        // Status 3 gives 2, and status 2 gives at least 1. Any other status leaves the code as it
        // is, and the code never drops.
        if (status == 3)
            code = 2;
        else if (status == 2)
            code = std::max(code, 1);
    }
    return code;
}

QString formatStatusText(const QVector<PolledHost> &polled)
{
    QString text;
    for (const PolledHost &p : polled) {
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        const QString where = QStringLiteral("%1:%2").arg(p.target.host).arg(p.target.port);
        if (!reachable(p)) {
            // Each line of a multi-line error is indented two spaces, under the host line.
            text += QStringLiteral("%1  NOT CONNECTED\n  %2\n")
                        .arg(where, QString(p.errorText).replace(QLatin1Char('\n'), QStringLiteral("\n  ")));
            continue;
        }
        const HostRecord &host = recordOf(p);
        // The host line carries the worst status over its disks.
        text += QStringLiteral("%1  %2  %3\n").arg(where, host.computerName, statusWord(hostWorstStatus(host)));
        if (host.disks.isEmpty()) {
            text += QStringLiteral("  no disks\n");
            continue;
        }
        QVector<QStringList> rows { { QStringLiteral("Disk"), QStringLiteral("Model"), QStringLiteral("Serial"),
            QStringLiteral("Health"), QStringLiteral("Status"), QStringLiteral("Temperature"),
            QStringLiteral("Power-on") } };
        // Disks are numbered from 0 in the order the host record holds them.
        for (int i = 0; i < host.disks.size(); ++i) {
            const DiskInfo &disk = host.disks.at(i);
            rows.append({ QString::number(i), disk.model, disk.serial, healthText(disk),
                statusWord(judgedDiskStatus(disk)), temperatureText(disk), powerOnText(disk) });
        }
        text += table(rows);
    }
    return text;
}

QString formatStatusJson(const QVector<PolledHost> &polled)
{
    QJsonArray hosts;
    for (const PolledHost &p : polled) {
        // Every host object has target, host, port and reachable. Unreachable hosts add the error;
        // reachable ones add the computer name, version, status and disks.
        QJsonObject object { { QStringLiteral("target"), p.target.text }, { QStringLiteral("host"), p.target.host },
            { QStringLiteral("port"), p.target.port }, { QStringLiteral("reachable"), reachable(p) } };
        if (!reachable(p)) {
            object.insert(QStringLiteral("status"), QStringLiteral("NOT CONNECTED"));
            object.insert(QStringLiteral("errorCode"), p.error);
            object.insert(QStringLiteral("error"), p.errorText);
            hosts.append(object);
            continue;
        }
        const HostRecord &host = recordOf(p);
        const int status = hostWorstStatus(host);
        object.insert(QStringLiteral("computerName"), host.computerName);
        object.insert(QStringLiteral("serviceVersion"), host.serviceVersion);
        object.insert(QStringLiteral("status"), statusWord(status));
        object.insert(QStringLiteral("statusCode"), status);
        QJsonArray disks;
        for (int i = 0; i < host.disks.size(); ++i) {
            const DiskInfo &disk = host.disks.at(i);
            const int diskStatus = judgedDiskStatus(disk);
            const qint64 hours = powerOnHours(disk);
            // Unknown values become JSON null instead of being left out, so every disk object has
            // the same keys.
            disks.append(QJsonObject {
                { QStringLiteral("disk"), i },
                { QStringLiteral("model"), disk.model },
                { QStringLiteral("serial"), disk.serial },
                { QStringLiteral("healthPercent"), diskStatus == 0 ? QJsonValue() : QJsonValue(disk.healthPercent) },
                { QStringLiteral("status"), statusWord(diskStatus) },
                { QStringLiteral("statusCode"), diskStatus },
                { QStringLiteral("temperatureC"),
                    disk.temperaturePresent ? QJsonValue(disk.temperature) : QJsonValue() },
                { QStringLiteral("powerOnHours"), hours < 0 ? QJsonValue() : QJsonValue(hours) },
            });
        }
        object.insert(QStringLiteral("disks"), disks);
        hosts.append(object);
    }
    // exitCode is the same value that main returns.
    const QJsonObject root { { QStringLiteral("hosts"), hosts },
        { QStringLiteral("exitCode"), statusExitCode(polled) } };
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
}
