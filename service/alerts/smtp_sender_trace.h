// The trace of the SMTP dialogue: off unless the logging rule "tarnwatch.smtp.debug=true" is set.
#pragma once

#include <QString>

// One diagnostic line of the mail sender. Callers hide the password before they trace.
void smtpTrace(const QString &line);
