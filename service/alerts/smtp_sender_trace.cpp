// The SMTP trace as a Qt logging category.
#include "service/alerts/smtp_sender_trace.h"

#include <QLoggingCategory>

// Debug lines of this category are off by default; QT_LOGGING_RULES turns them on.
Q_LOGGING_CATEGORY(smtpTraceCategory, "tarnwatch.smtp", QtInfoMsg)

void smtpTrace(const QString &line)
{
    const QLoggingCategory &category = smtpTraceCategory();
    if (category.isDebugEnabled())
        QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO, category.categoryName()).debug().noquote() << line;
}
