// The computer's description pane of the Disk Info page (an HTML table) and the panel titles.
#pragma once

#include "console/core/host_record.h"

#include <QDateTime>
#include <QString>

// The times and error of the host's last exchange, as its client reports them.
struct ExchangeFacts {
    QDateTime end; // invalid before the first completed exchange
    qint64 durationMs = 0;
    QString errorText;
};
ExchangeFacts exchangeFacts(const HostRecord &host);

// "MM/dd/yyyy" and "hh:mm:ss" of a time, joined by a space; "Unknown" when invalid.
QString panelDateTime(const QDateTime &time);
// "Computer Status [Last Checked: %1 %2]" and "Disk Status [Last Checked: %1 %2]".
QString computerPanelTitle(const HostRecord &host);
QString diskPanelTitle(const HostRecord &host);
// "<B>%1 (%2)": the host's display name and computer name.
QString computerNameLine(const HostRecord &host);
// The description table: connected, not connected or not monitoring.
QString hostDescriptionHtml(const HostRecord &host);
