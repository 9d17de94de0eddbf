// The reply handler table of the protocol client: what each reply stores and which line follows.
#include "common/scramble.h"
#include "console/core/host_record.h"
#include "console/core/reply_parsers.h"
#include "console/core/smart_tcp_timer.h"

#include <QTcpSocket>
#include <QTimer>

// Keeps the clear line for onDetectingRetry, which sends it again. Callers check that the socket
// exists first. The line is scrambled, sent as Latin-1 and ended with CRLF.
void SMART_Tcp_Timer::writeLine(const QString &clearLine)
{
    m_lastSent = clearLine;
    m_socket->write(scrambleText(clearLine).toLatin1() + "\r\n");
}

// Returns an empty line once the index runs past the queue and still advances when asked. Example:
// with a queue of 3 and index 3, the result is empty and handleLine writes nothing.
QString SMART_Tcp_Timer::nextLine(bool advance)
{
    HostRecord &h = host();
    QString line;
    if (h.commandIndex >= 0 && h.commandIndex < h.commandQueue.size())
        line = h.commandQueue.at(h.commandIndex);
    if (advance)
        ++h.commandIndex;
    return line;
}

// Returns the line to send next. An empty result means waiting, the end after DISCONNECTED, or a
// failure already reported. split always yields at least one part.
QString SMART_Tcp_Timer::replyHandler(const QStringList &parts)
{
    HostRecord &h = host();
    const QString &keyword = parts.first();
    const QString payload = parts.size() >= 2 ? parts.at(1) : QString();

    if (keyword == QLatin1String("RESET_OK"))
        return nextLine(true); // advancing: the line after RESET is asked once, not twice
    // commandIndex stays put, so the retry either repeats m_lastSent or reconnects when no
    // greeting came.
    if (keyword == QLatin1String("DETECTING")) {
        // The service is reading its drives: ask again a little later, without blocking.
        m_detectingTimer->start(m_detectingRetryMs);
        return QString();
    }
    if (keyword == QLatin1String("VER")) {
        if (!storeGreeting(parts, h)) {
            badAnswer();
            return QString();
        }
        m_greeted = true;
        return nextLine(true);
    }
    if (keyword == QLatin1String("ALLDEVINFO_OK")) {
        if (parts.size() < 2) {
            badAnswer();
            return QString();
        }
        switch (parseDeviceList(payload, h.disks)) {
        case ListParsed:
            return nextLine(true);
        // With no devices, the remaining queued requests are skipped and DIS is sent at once.
        case ListEmpty:
            ++h.commandIndex;
            return QStringLiteral("DIS");
        default:
            badAnswer();
            return QString();
        }
    }
    if (keyword == QLatin1String("ALLVOLINFO_OK") || keyword == QLatin1String("ALLSMARTINFO_OK")) {
        if (parts.size() < 2) {
            badAnswer();
            return QString();
        }
        const int result = keyword == QLatin1String("ALLVOLINFO_OK") ? parseVolumeList(payload, h.disks)
                                                                     : parseAttributeList(payload, h.disks);
        // Only a bad record fails; any other result moves on.
        if (result == ListBadRecord) {
            badAnswer();
            return QString();
        }
        return nextLine(true);
    }
    if (keyword == QLatin1String("DEVINFO_OK")) {
        ++h.commandIndex;
        return QStringLiteral("DIS");
    }
    if (keyword == QLatin1String("SET_OK") || keyword == QLatin1String("STARTEDSCAN")
        || keyword == QLatin1String("STOPEDSCAN"))
        return nextLine(true);
    if (keyword == QLatin1String("STATSCAN")) {
        if (parts.size() >= 2)
            parseScanStatus(payload, h.disks);
        return nextLine(true);
    }
    if (keyword == QLatin1String("SCANSCHED")) {
        for (int i = 1; i < parts.size(); ++i)
            parseScanScheduleEntry(parts.at(i), h.disks);
        return nextLine(true);
    }
    if (keyword == QLatin1String("SMTPTEST_OK")) {
        if (parts.size() < 2) {
            badAnswer();
            return QString();
        }
        // While an SMTP test runs, the completion signal is held back, so this signal is the only
        // report of its result.
        QString line = nextLine(true);
        emit smtpTestCompleted(m_host, payload);
        return line;
    }
    if (keyword == QLatin1String("STATD") || keyword == QLatin1String("STATR")) {
        if (keyword == QLatin1String("STATR")) {
            // The range history is replaced on every STATR. The temperature history is not cleared
            // here.
            h.rangeHistory.clear();
            decodeTempSamples(payload, h.rangeHistory);
        } else {
            decodeTempSamples(payload, h.tempHistory);
        }
        return nextLine(true);
    }
    if (keyword == QLatin1String("DISCONNECTED")) {
        // Nothing more is written. The service's close then reaches onSocketError, which treats it
        // as the normal end.
        m_disconnectSeen = true;
        ++h.commandIndex;
        return QString();
    }
    // "~ERR", "ERR", the _ERR replies, "UNKNOWN COMMAND - Command list:" and anything else.
    badAnswer();
    return QString();
}
