// The stand-in that clients see instead of the stored SMTP password, so that it never leaves the service.
#pragma once

#include <QString>

inline const QString SmtpPasswordPlaceholder = QStringLiteral("********");

// What a client is shown for the stored password: the placeholder when one is set, empty when none.
QString shownSmtpPassword(const QString &stored);
// The password a client's request means: the stored one when it sent the placeholder back, else what it sent.
QString requestedSmtpPassword(const QString &sent, const QString &stored);
