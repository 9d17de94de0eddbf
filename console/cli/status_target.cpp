// Reading the HOST[:PORT] arguments of tarnwatch-status.
#include "console/cli/status_target.h"

#include <QHostAddress>

namespace {

bool readPort(const QString &text, quint16 &port, QString &error)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value == 0 || value > 65535) {
        // For example, "0", "65536", "-1" and "http" are all refused with this message.
        error = QStringLiteral("port \"%1\" is not a number from 1 to 65535").arg(text);
        return false;
    }
    port = static_cast<quint16>(value);
    return true;
}

} // namespace

bool parseStatusTarget(const QString &argument, StatusTarget &target, QString &error)
{
    // The target is reset first, so the port falls back to 5000 and no value from an earlier call
    // survives.
    target = StatusTarget();
    target.text = argument;
    QString host = argument;
    if (argument.startsWith(QLatin1Char('['))) {
        const int close = argument.indexOf(QLatin1Char(']'));
        if (close < 0) {
            error = QStringLiteral("\"%1\" lacks its closing \"]\"").arg(argument);
            return false;
        }
        // Whatever stands between the brackets is the host, and it is not checked as an address
        // here. "[::1]" gives the host "::1" with the default port.
        host = argument.mid(1, close - 1);
        const QString rest = argument.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) {
                error = QStringLiteral("\"%1\" has text after \"]\" that is not \":PORT\"").arg(argument);
                return false;
            }
            if (!readPort(rest.mid(1), target.port, error))
                return false;
        }
    } else if (argument.count(QLatin1Char(':')) == 1) {
        const int colon = argument.indexOf(QLatin1Char(':'));
        host = argument.left(colon);
        if (!readPort(argument.mid(colon + 1), target.port, error))
            return false;
    } else if (argument.count(QLatin1Char(':')) > 1 && QHostAddress(argument).isNull()) {
        // With several colons, the argument is accepted only when all of it parses as an address,
        // which then keeps the default port. So "::1" passes and "a:b:c" is refused.
        error = QStringLiteral("\"%1\" is not an address; write an IPv6 address with a port as [ADDRESS]:PORT")
                    .arg(argument);
        return false;
    }
    // This also catches ":5000" and "[]", which leave the host empty.
    if (host.isEmpty() || host.contains(QLatin1Char(' '))) {
        error = QStringLiteral("\"%1\" names no host").arg(argument);
        return false;
    }
    target.host = host;
    return true;
}
