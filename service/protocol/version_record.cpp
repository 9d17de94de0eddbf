/*
 * Builds the VER records: the full greeting record with the poll, alert and mail settings and a
 * client stamp, and the short record that answers a VER request. Both join their fields with the
 * "]![" separator.
 */
#include "service/protocol/version_record.h"

#include "service/settings/password_placeholder.h"

#include <QStringList>

namespace {
QString flag(bool value)
{
    // Boolean settings go on the wire as "1" or "0", never as words.
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

QString fullVersionRecord(
    const ServiceSettings &settings, const QString &hostName, const QString &clientIdentity, qint64 secondsSinceEpoch)
{
    // The list order is the field order on the wire: 22 fields after the leading "VER". The stamp
    // joins identity and seconds with a dot, e.g. "Local" and 1234 give "Local.1234".
    const QStringList fields = {
        QStringLiteral("VER"),
        settings.versionString,
        QString::number(settings.Port),
        QString::number(settings.SMARTPollInterval),
        QString::number(settings.FreeSpacePollInterval),
        hostName,
        QString::number(settings.overallStatus),
        flag(settings.popupNotify),
        flag(settings.emailNotify),
        flag(settings.logSysEvLog),
        settings.smtpFrom,
        settings.smtpTo,
        settings.smtpSubj,
        settings.smtpServer,
        QString::number(settings.smtpPort),
        flag(settings.smtpNeedAuth),
        settings.smtpUser,
        shownSmtpPassword(settings.smtpPass),
        QString::number(settings.wTemp),
        QString::number(settings.cTemp),
        clientIdentity + QLatin1Char('.') + QString::number(secondsSinceEpoch),
        settings.warnExtTask,
        settings.critExtTask,
    };
    // Field texts are joined as they are, so a setting that contains "]![" itself adds fields to
    // the record.
    return fields.join(QStringLiteral("]!["));
}

QString shortVersionRecord(const ServiceSettings &settings, const QString &hostName)
{
    // The same first six fields as the full record, without the alert, mail and stamp fields.
    return QStringList { QStringLiteral("VER"), settings.versionString, QString::number(settings.Port),
        QString::number(settings.SMARTPollInterval), QString::number(settings.FreeSpacePollInterval), hostName }
        .join(QStringLiteral("]!["));
}
