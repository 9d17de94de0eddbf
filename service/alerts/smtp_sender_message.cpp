// Building the mail texts and SMTPTEST's parameters.
#include "service/alerts/smtp_sender_message.h"

#include <QStringList>

namespace {
// The separator is two characters, so a single "~" or ";" inside a value does not split it.
const QString ParameterSeparator = QStringLiteral("~;");
constexpr int SmtpTestParameterCount = 9;
constexpr int PasswordParameter = 7;
} // namespace

bool parseSmtpTestParameters(const QString &parameters, SmtpMailSettings &settings, QString &body)
{
    // KeepEmptyParts keeps each value in its place when one is empty: with no login, the user and
    // password fields are empty strings and the body is still the ninth part.
    const QStringList parts = parameters.split(ParameterSeparator, Qt::KeepEmptyParts);
    if (parts.size() < SmtpTestParameterCount)
        return false;
    // A port that is not a number becomes 0, and any nonzero number in the second value turns
    // authentication on.
    settings.port = parts.at(0).toInt();
    settings.needAuth = parts.at(1).toInt() != 0;
    settings.from = parts.at(2);
    settings.to = parts.at(3);
    settings.server = parts.at(4);
    settings.subject = parts.at(5);
    settings.user = parts.at(6);
    settings.password = parts.at(PasswordParameter);
    body = parts.at(8);
    return true;
}

QString hideSmtpTestPassword(const QString &parameters)
{
    QStringList parts = parameters.split(ParameterSeparator, Qt::KeepEmptyParts);
    // With eight or fewer values the split text is joined back unchanged.
    if (parts.size() > PasswordParameter)
        parts[PasswordParameter] = QStringLiteral("********");
    return parts.join(ParameterSeparator);
}

QString singleLine(const QString &value)
{
    QString line = value;
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    return line;
}

QString mailText(const SmtpMailSettings &settings, const QString &body)
{
    return QStringLiteral("From: ") + singleLine(settings.from) + QStringLiteral("\nTo: ") + singleLine(settings.to)
        + QStringLiteral("\nSubject: ") + singleLine(settings.subject) + QLatin1Char('\n') + body + QLatin1Char('\n');
}

QString alarmMailText(const SmtpMailSettings &settings, int level, const QString &hostName, const QDateTime &localTime,
    const QString &alertText)
{
    // Any level other than 3 gets the WARNING heading.
    const QString heading = level == 3 ? QStringLiteral("ALARM from (") : QStringLiteral("WARNING from (");
    const QString stamp = QStringLiteral("%1 %2").arg(
        localTime.date().toString(Qt::ISODate), localTime.time().toString(QStringLiteral("HH:mm:ss")));
    return mailText(settings, heading + hostName + QStringLiteral(") ") + stamp + QLatin1Char('\n') + alertText);
}

QString normaliseMessageText(const QString &text)
{
    QString unified = text;
    // CR LF is replaced first so that it becomes one line end, not two; a lone CR is handled next.
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A text ending in a line feed splits into a trailing empty line, so "a\n" becomes "a\r\n".
    QStringList lines = unified.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // For example ".x" becomes "..x", and "." becomes "..".
        if (line.startsWith(QLatin1Char('.')))
            line.prepend(QLatin1Char('.'));
    }
    return lines.join(QLatin1String("\r\n"));
}
