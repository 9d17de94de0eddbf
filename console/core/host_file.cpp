// Reading the host list text file.
#include "console/core/host_file.h"

#include <QIODevice>

HostFileLine parseHostFileLine(const QString &line)
{
    HostFileLine entry;
    entry.text = line;
    // Each line is kept without its carriage return and line feed, so a file with Windows line
    // ends gives the same text and host as one with bare line feeds.
    entry.text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    // A blank or whitespace-only line returns as Skipped, with kind 0 and an empty host.
    if (entry.text.trimmed().isEmpty())
        return entry;
    const QStringList fields = entry.text.split(QLatin1Char(','));
    entry.host = fields.at(0).trimmed();
    if (entry.host.isEmpty())
        return entry;
    QHostAddress address;
    // Only an IPv4 address gives kind 3, and its text is replaced by QHostAddress's form of it; an
    // IPv6 address counts as a name (kind 2).
    if (address.setAddress(entry.host) && address.protocol() == QAbstractSocket::IPv4Protocol) {
        entry.kind = 3;
        entry.host = address.toString();
    } else {
        entry.kind = 2;
    }
    entry.result = HostFileLine::Host;
    if (fields.size() > 1 && !fields.at(1).trimmed().isEmpty()) {
        bool ok = false;
        const uint port = fields.at(1).trimmed().toUInt(&ok);
        // For example, "pc1,abc" or "pc1,70000" gives BadPort with port 5000 still set, while
        // "pc1,0" keeps 5000 as a Host.
        if (!ok || port > 65535)
            entry.result = HostFileLine::BadPort;
        else if (port != 0)
            entry.port = static_cast<quint16>(port);
    }
    return entry;
}

QVector<HostFileLine> readHostFile(QIODevice &file)
{
    QVector<HostFileLine> lines;
    // readLine includes the line end, which parseHostFileLine strips; each line is decoded as
    // UTF-8.
    while (!file.atEnd())
        lines.append(parseHostFileLine(QString::fromUtf8(file.readLine())));
    return lines;
}

QString hostsLoadedText(int count)
{
    return QStringLiteral("You have %1 %2 loaded.")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("Host") : QStringLiteral("Hosts"));
}
