// The SMTP password placeholder of the greeting, SET and SMTPTEST.
#include "service/settings/password_placeholder.h"

QString shownSmtpPassword(const QString &stored)
{
    return stored.isEmpty() ? QString() : SmtpPasswordPlaceholder;
}

QString requestedSmtpPassword(const QString &sent, const QString &stored)
{
    return sent == SmtpPasswordPlaceholder ? stored : sent;
}
