// The protocol's wire form: scrambled lines, "]![" fields, the peer address as a number.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>

// The scrambled reply followed by CR LF.
QByteArray prepareReply(const QString &reply);
// Decodes one request line (CR and LF removed) into its fields; "~ERR" when it does not decode.
QStringList decodeRequest(const QByteArray &line);
// An IPv4 peer (also IPv4-mapped IPv6) as one unsigned number, first octet most significant;
// 0 for a peer without an IPv4 form.
quint32 ipv4Number(const QHostAddress &address);

// The field separator of messages.
inline const QString FieldSeparator = QStringLiteral("]![");
