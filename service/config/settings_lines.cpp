// Writing and reading the settings lines: booleans as 0/1, numbers in decimal, texts verbatim.
#include "service/config/settings_lines.h"

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Reads a decimal number and applies it only inside [low, high].
void applyNumber(const QString &value, int low, int high, qint32 &field)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok && number >= low && number <= high)
        field = number;
}

void applyFlag(const QString &value, bool &field)
{
    // The -1 start lies outside [0, 1] and survives only when applyNumber rejects the value: "2"
    // or "yes" leaves the field unchanged, "1" sets it true.
    qint32 number = -1;
    applyNumber(value, 0, 1, number);
    if (number >= 0)
        field = number == 1;
}

} // namespace

QStringList formatSettingsLines(const ServiceSettings &s)
{
    // Numbers are written as held; SET stores cTemp and wTemp without a range, so a written
    // "wTemp=120" is passed over on the next read by the 1 to 99 check and the setting keeps its
    // previous value.
    return {
        QStringLiteral("popupNotify=") + flag(s.popupNotify),
        QStringLiteral("emailNotify=") + flag(s.emailNotify),
        QStringLiteral("cTemp=") + QString::number(s.cTemp),
        QStringLiteral("wTemp=") + QString::number(s.wTemp),
        QStringLiteral("logSysEvLog=") + flag(s.logSysEvLog),
        QStringLiteral("smtpNeedAuth=") + flag(s.smtpNeedAuth),
        QStringLiteral("smtpPort=") + QString::number(s.smtpPort),
        QStringLiteral("smtpFrom=") + s.smtpFrom,
        QStringLiteral("smtpTo=") + s.smtpTo,
        QStringLiteral("smtpSubj=") + s.smtpSubj,
        QStringLiteral("smtpServer=") + s.smtpServer,
        QStringLiteral("smtpUser=") + s.smtpUser,
        QStringLiteral("smtpPass=") + s.smtpPass,
        QStringLiteral("warnExtTask=") + s.warnExtTask,
        QStringLiteral("critExtTask=") + s.critExtTask,
    };
}

void applySettingsLine(const QString &line, ServiceSettings &s)
{
    // The key must open the line: a text value that merely contains another key (a subject
    // "cTemp=65 reached") belongs to its own key and must not be taken for that other one.
    auto valueOf = [&line](const char *key, QString &value) {
        const QLatin1String keyText(key);
        if (!line.startsWith(keyText))
            return false;
        // The value is everything after the key, further '=' included: "smtpSubj=cTemp=65 reached"
        // sets smtpSubj to "cTemp=65 reached".
        value = line.mid(keyText.size());
        return true;
    };
    QString value;
    // The first key that opens the line wins; any other line, such as a "disk=" or "scan=" line or
    // an undecodable one, changes nothing here.
    if (valueOf("popupNotify=", value))
        applyFlag(value, s.popupNotify);
    else if (valueOf("emailNotify=", value))
        applyFlag(value, s.emailNotify);
    else if (valueOf("logSysEvLog=", value))
        applyFlag(value, s.logSysEvLog);
    else if (valueOf("cTemp=", value))
        applyNumber(value, 1, 99, s.cTemp);
    else if (valueOf("wTemp=", value))
        applyNumber(value, 1, 99, s.wTemp);
    else if (valueOf("warnExtTask=", value))
        s.warnExtTask = value;
    else if (valueOf("critExtTask=", value))
        s.critExtTask = value;
    else if (valueOf("smtpNeedAuth=", value))
        applyFlag(value, s.smtpNeedAuth);
    else if (valueOf("smtpPort=", value))
        applyNumber(value, 1, 99999, s.smtpPort);
    else if (valueOf("smtpFrom=", value))
        s.smtpFrom = value;
    else if (valueOf("smtpTo=", value))
        s.smtpTo = value;
    else if (valueOf("smtpSubj=", value))
        s.smtpSubj = value;
    else if (valueOf("smtpServer=", value))
        s.smtpServer = value;
    else if (valueOf("smtpUser=", value))
        s.smtpUser = value;
    else if (valueOf("smtpPass=", value))
        s.smtpPass = value;
}
