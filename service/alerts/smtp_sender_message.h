// The texts the mail sender sends: the alert mail, the test mail from SMTPTEST's parameters, and the line-end and
// full-stop rules of the DATA section.
#pragma once

#include <QDateTime>
#include <QString>

// The settings of one mail, as SMTPTEST carries them or the service settings hold them.
struct SmtpMailSettings {
    qint32 port = 25;
    bool needAuth = false;
    QString from;
    QString to;
    QString server;
    QString subject;
    QString user;
    QString password;
};

// The nine "~;"-separated values of an SMTPTEST request. False when there are fewer than nine; values beyond the
// ninth are ignored.
bool parseSmtpTestParameters(const QString &parameters, SmtpMailSettings &settings, QString &body);
// The parameter text with the password (the eighth value) hidden, for the trace.
QString hideSmtpTestPassword(const QString &parameters);

// A value for one header or command line: line breaks removed, so no value can start a line of its own.
QString singleLine(const QString &value);

// "From: ...\nTo: ...\nSubject: ...\n" + body + "\n", with line feeds; there is no empty line after the headers.
QString mailText(const SmtpMailSettings &settings, const QString &body);
// The alert mail's text: the heading "WARNING from (" (level 2) or "ALARM from (" (level 3), the host name, ") " and
// the local time as "yyyy-MM-dd HH:mm:ss" on one line, then the alert text.
QString alarmMailText(const SmtpMailSettings &settings, int level, const QString &hostName, const QDateTime &localTime,
    const QString &alertText);

// The text as DATA carries it: every line ends with CR LF, and every line that begins with "." gets another "." in
// front, so a line holding a single "." cannot end the mail early.
QString normaliseMessageText(const QString &text);
