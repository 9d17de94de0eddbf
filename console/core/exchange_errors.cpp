// The texts of the exchange error codes, as the event log and tarnwatch-status show them.
#include "console/core/exchange_errors.h"

// Text for code 1 when the answer itself is wrong. badCommandListText shares the same code.
QString badAnswerText()
{
    return QStringLiteral("The answer from the host is not correct.");
}

QString badCommandListText()
{
    return QStringLiteral("The commands list is not correct.");
}

QString hostNotFoundText()
{
    return QStringLiteral("The host was not found. Please check the IP Address and Port settings.");
}

QString connectionRefusedText()
{
    // The embedded newline splits the message over two lines.
    return QStringLiteral("The connection was refused by the host. Make sure the Orvex Disk Monitor Service is "
                          "running,\nand check that the IP Address and Port settings are correct.");
}

// The socket's own error string is inserted. For example, "Connection reset" gives "The following
// error occurred: Connection reset.".
QString socketErrorText(const QString &socketError)
{
    return QStringLiteral("The following error occurred: %1.").arg(socketError);
}

QString servicePausedText()
{
    return QStringLiteral("The Tarnwatch Server is PAUSED. Please resume Tarnwatch Server on the host.");
}

QString badHostIndexText()
{
    return QStringLiteral("List of hosts is not correct.");
}

// The text states 10 seconds for this computer and 30 seconds for any other host. It only reports
// the limit and does not enforce it.
QString timeOutText(bool thisComputer)
{
    return thisComputer ? QStringLiteral("Connection error: TimeOut 10 sec. Please try again.")
                        : QStringLiteral("Connection error: TimeOut 30 sec. Please try again.");
}

// Text for code 10, ExchangeCancelled.
QString cancelledText()
{
    return QStringLiteral("Some settings were changed.");
}
