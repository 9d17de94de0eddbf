// The computer's description pane and the status panel titles.
#include "console/core/host_description.h"

#include "console/core/smart_tcp_timer.h"

namespace {

QString row(const QString &name, const QString &value, const char *colour = "#0000FF")
{
    // Name and value are HTML-escaped. An empty value shows "Unknown", and colour defaults to blue
    // unless the caller passes another.
    return QStringLiteral("<tr><td>%1</td><td><font color=\"%2\">%3</font></td></tr>")
        .arg(name.toHtmlEscaped(), QLatin1String(colour),
            value.isEmpty() ? QStringLiteral("Unknown") : value.toHtmlEscaped());
}

QString addressText(const HostRecord &host)
{
    if (host.kind == HostThisComputer)
        return QStringLiteral("Local");
    // A null address falls back to the host name, as for hosts added by name.
    return host.address.isNull() ? host.hostName : host.address.toString();
}

QString table(const QString &image, const QString &title, const QString &rows)
{
    // Only the title is escaped here. The image path and rows are inserted as given, and the rows
    // come already escaped from row.
    return QStringLiteral("<table align=\"center\" width=\"80%\" cellspacing=\"2\" cellpadding=\"2\">"
                          "<tr><td><img src=\"%1\" width=\"64\" height=\"64\"></td><td><b>%2</b></td></tr>%3</table>")
        .arg(image, title.toHtmlEscaped(), rows);
}

} // namespace

ExchangeFacts exchangeFacts(const HostRecord &host)
{
    ExchangeFacts facts;
    // A host without a client yields an invalid end, a zero duration and empty error text.
    if (host.client) {
        facts.end = host.client->exchangeEnd();
        facts.durationMs = host.client->exchangeDurationMs();
        facts.errorText = host.client->lastErrorText();
    }
    return facts;
}

QString panelDateTime(const QDateTime &time)
{
    if (!time.isValid())
        return QStringLiteral("Unknown");
    // Month comes first, and "hh" with no AM/PM marker gives 24-hour time.
    return time.toString(QStringLiteral("MM/dd/yyyy")) + QLatin1Char(' ') + time.toString(QStringLiteral("hh:mm:ss"));
}

QString computerPanelTitle(const HostRecord &host)
{
    const QDateTime end = exchangeFacts(host).end;
    return QStringLiteral("Computer Status [Last Checked: %1]").arg(panelDateTime(end));
}

QString diskPanelTitle(const HostRecord &host)
{
    const QDateTime end = exchangeFacts(host).end;
    return QStringLiteral("Disk Status [Last Checked: %1]").arg(panelDateTime(end));
}

QString computerNameLine(const HostRecord &host)
{
    // This computer shows "My Computer" instead of an address.
    const QString name = host.kind == HostThisComputer ? QStringLiteral("My Computer")
        : host.address.isNull()                        ? host.hostName
                                                       : host.address.toString();
    return QStringLiteral("<B>%1 (%2)").arg(name.toHtmlEscaped(), host.computerName.toHtmlEscaped());
}

QString hostDescriptionHtml(const HostRecord &host)
{
    const QString prefix = QStringLiteral(":/new/prefix1/images/");
    const ExchangeFacts facts = exchangeFacts(host);
    const QString name = host.computerName;
    QString rows = row(QStringLiteral("Computer IP:"), addressText(host))
        + row(QStringLiteral("Computer port:"), QString::number(host.port))
        + row(QStringLiteral("Computer Name:"), name);
    // A host that is not monitored gets only the address, port and name rows, with the stop image.
    if (!host.monitoring)
        return table(prefix + QStringLiteral("ws_stop_large.png"),
            QStringLiteral("%1 (%2)").arg(name, QStringLiteral("Not Monitoring")), rows);
    // The next time is end plus pollInterval milliseconds. Before the first exchange it is invalid
    // and shows as "Unknown".
    const QDateTime next = facts.end.isValid() ? facts.end.addMSecs(host.pollInterval) : QDateTime();
    // After a failed exchange, the table shows attempt times, the check period and the error text
    // in red.
    if (!host.lastExchangeOk) {
        rows += row(QStringLiteral("Last Attempt at:"), facts.end.isValid() ? panelDateTime(facts.end) : QString())
            + row(QStringLiteral("Next Attempt at:"), next.isValid() ? panelDateTime(next) : QString())
            + row(QStringLiteral("Check period (sec):"), QString::number(host.pollInterval / 1000))
            + row(QStringLiteral("Error status:"), facts.errorText, "#FF0000");
        return table(prefix + QStringLiteral("ws_disc_large.png"),
            QStringLiteral("%1 (%2)").arg(name, QStringLiteral("Not Connected")), rows);
    }
    // Indexed by the clamped status. Status 0 shares the OK image and word with status 1.
    static const char *const images[]
        = { "ws_ok_large.png", "ws_ok_large.png", "ws_warn_large.png", "ws_al_large.png" };
    static const char *const words[] = { "OK", "OK", "WARNING", "ALARM" };
    // A status outside 0 to 3 is treated as 0, which keeps the array index in range.
    const int status = host.hostStatus >= 0 && host.hostStatus <= 3 ? host.hostStatus : 0;
    rows += row(QStringLiteral("Recent Connection at:"), facts.end.isValid() ? panelDateTime(facts.end) : QString())
        + row(QStringLiteral("Transaction Time (msec):"), QString::number(facts.durationMs))
        + row(QStringLiteral("Next Connection at:"), next.isValid() ? panelDateTime(next) : QString())
        + row(QStringLiteral("Check period (sec):"), QString::number(host.pollInterval / 1000))
        + row(QStringLiteral("SMART check period (sec):"), QString::number(host.smartInterval / 1000))
        + row(QStringLiteral("Free space check period (sec):"), QString::number(host.freeSpaceInterval / 1000))
        + row(QStringLiteral("Service Version:"), host.serviceVersion);
    return table(
        prefix + QLatin1String(images[status]), QStringLiteral("Status: %1").arg(QLatin1String(words[status])), rows);
}
