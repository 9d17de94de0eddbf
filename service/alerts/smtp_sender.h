// The service's SMTP client: one mail at a time, from the greeting to QUIT, with its transcript; TLS from the first
// byte on port 465, or through STARTTLS when the server offers it.
#pragma once

#include "service/alerts/smtp_sender_message.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QTimer>

class QSslSocket;

// How long the sender waits. A server that accepts the connection and then stops answering is given up after the
// dialogue limit, so that the sender is free again before the next health check (every 180 s by default).
struct SmtpLimits {
    int connectMs = 30000;
    int dialogueMs = 120000;
};

// The limits, each shortened or lengthened by TARNWATCH_SMTP_CONNECT_LIMIT_MS and TARNWATCH_SMTP_DIALOGUE_LIMIT_MS
// when set to a positive number.
SmtpLimits smtpLimitsFromEnvironment();

class smtp_sender : public QObject {
    Q_OBJECT
public:
    enum DialogueState {
        Greeting,
        Auth,
        User,
        Pass,
        MailFrom,
        RcptTo,
        Data,
        Body,
        Quit,
        Close,
        StartTls,
        TlsHandshake
    };

    explicit smtp_sender(const SmtpLimits &limits = SmtpLimits(), QObject *parent = nullptr);
    ~smtp_sender() override;

    // Starts sending `message` with the current fields; does nothing while a mail is in progress. The outcome
    // always arrives later, as exactly one of the two signals.
    void startMail();
    // Takes over the server, port, login and addresses of one mail.
    void setMailSettings(const SmtpMailSettings &settings);
    bool isSending() const { return sending; }
    DialogueState state() const { return dialogueState; }
    const QString &currentTranscript() const { return transcript; }
    // The text of the last outcome with the password line hidden: what the event log and the trace may show.
    const QString &lastOutcomeForLog() const { return m_lastOutcomeForLog; }

    // The port on which the dialogue is encrypted from the first byte.
    static constexpr int ImplicitTlsPort = 465;
    // Stand-in for the password line wherever the dialogue is logged.
    static const QString HiddenPassword;

    bool needAuth = false;
    QString from;
    QString to;
    QString subject;
    QString server;
    qint32 port = 25;
    QString user;
    QString password;
    // Headers and body, line ends CR LF, lines starting with "." already doubled.
    QString message;

signals:
    void smtpSenderError(const QString &text);
    void smtpSenderOk(const QString &text);

public slots:
    void connected();
    void disconnected();
    void displayError(QAbstractSocket::SocketError error);
    void readyRead();
    void timeOut();

private slots:
    void encrypted();
    void certificateErrors(const QList<QSslError> &errors);
    void dialogueTimeOut();

private:
    void handleReply(const QStringList &lines);
    void afterEhloReply(const QStringList &lines);
    void send(const QString &command, const QString &forLog = QString());
    void sendEhlo();
    void fail(const QString &text);
    void failWithTranscript(const QString &text);
    void finish(bool ok, const QString &text, const QString &textForLog);
    void appendToTranscript(const QString &text, const QString &forLog);

    bool sending = false;
    QString transcript;
    QString m_logTranscript; // the transcript with the password line hidden
    QSslSocket *socket;
    DialogueState dialogueState = Greeting;
    QTimer *timer;
    QTimer m_dialogueTimer;
    QTimer m_refusalTimer; // reports settings that cannot work from the event loop, like every other outcome
    QString m_refusal;
    SmtpLimits m_limits;
    QStringList m_replyLines; // lines of a multi-line reply whose final line has not arrived
    bool m_ehloReplyPending = false;
    bool m_encrypted = false;
    QString m_certificateProblem;
    QString m_lastOutcomeForLog;
};
