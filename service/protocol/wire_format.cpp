/*
 * Converts between protocol text and socket lines: replies are scrambled and end in CR LF;
 * requests are unscrambled and split into fields.
 */
#include "service/protocol/wire_format.h"

#include "common/scramble.h"

QByteArray prepareReply(const QString &reply)
{
    return scrambleText(reply).toLatin1() + "\r\n";
}

QStringList decodeRequest(const QByteArray &line)
{
    QString text = QString::fromUtf8(line);
    text.remove(QLatin1Char('\r'));
    // Every CR and LF is removed, not only those at the end, before unscrambling.
    text.remove(QLatin1Char('\n'));
    return unscrambleText(text).split(FieldSeparator);
}

quint32 ipv4Number(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 number = address.toIPv4Address(&isIpv4);
    return isIpv4 ? number : 0;
}
