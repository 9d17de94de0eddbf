// The SMTP dialogue: connection, replies line by line, the state table, STARTTLS, limits and outcomes.
#include "service/alerts/smtp_sender.h"

#include "service/alerts/smtp_sender_message.h"
#include "service/alerts/smtp_sender_tls.h"
#include "service/alerts/smtp_sender_trace.h"

#include <QHostInfo>
#include <QSslSocket>

namespace {

// No reply line of a sane server comes near these; beyond them the server is flooding the sender.
constexpr qint64 MaxReplyLineBytes = 64 * 1024;
constexpr int MaxTranscriptChars = 1024 * 1024;

const QString UnexpectedReply = QStringLiteral("SMTP error: Unexpected reply from SMTP server.\n");

QString seconds(int milliseconds)
{
    return QString::number(milliseconds / 1000.0);
}

QString socketErrorText(QAbstractSocket::SocketError error, const QString &description)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("SMTP error: ConnectionRefusedError. Check Your SMTP Settings.");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("SMTP error: RemoteHostClosedError. Check Your SMTP Settings.");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("SMTP error: HostNotFoundError. Check Your SMTP Settings.");
    default:
        return QStringLiteral("SMTP error: %1. Check Your SMTP Settings.").arg(description);
    }
}

// Every line of an EHLO reply after the first names one extension, its keyword first.
bool offersStartTls(const QStringList &lines)
{
    for (int index = 1; index < lines.size(); ++index) {
        const QString keyword = lines.at(index).mid(4).section(QLatin1Char(' '), 0, 0);
        if (keyword.compare(QLatin1String("STARTTLS"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The first digit of the reply that lets the dialogue go on from a state; 0 for any reply.
char expectedDigit(smtp_sender::DialogueState state)
{
    switch (state) {
    case smtp_sender::User:
    case smtp_sender::Pass:
    case smtp_sender::Body:
        return '3';
    case smtp_sender::Close:
    case smtp_sender::TlsHandshake:
        return 0;
    default:
        return '2';
    }
}

QString ehloName()
{
    const QString name = QHostInfo::localHostName();
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

} // namespace

SmtpLimits smtpLimitsFromEnvironment()
{
    SmtpLimits limits;
    bool ok = false;
    const int connectMs = qEnvironmentVariableIntValue("TARNWATCH_SMTP_CONNECT_LIMIT_MS", &ok);
    if (ok && connectMs > 0)
        limits.connectMs = connectMs;
    const int dialogueMs = qEnvironmentVariableIntValue("TARNWATCH_SMTP_DIALOGUE_LIMIT_MS", &ok);
    if (ok && dialogueMs > 0)
        limits.dialogueMs = dialogueMs;
    return limits;
}

const QString smtp_sender::HiddenPassword = QStringLiteral("<password hidden>");

smtp_sender::smtp_sender(const SmtpLimits &limits, QObject *parent)
    : QObject(parent)
    , socket(new QSslSocket(this))
    , timer(new QTimer(this))
    , m_limits(limits)
{
    timer->setSingleShot(true);
    m_dialogueTimer.setSingleShot(true);
    m_refusalTimer.setSingleShot(true);
    connect(socket, &QSslSocket::connected, this, &smtp_sender::connected);
    connect(socket, &QSslSocket::disconnected, this, &smtp_sender::disconnected);
    connect(socket, &QSslSocket::errorOccurred, this, &smtp_sender::displayError);
    connect(socket, &QSslSocket::readyRead, this, &smtp_sender::readyRead);
    connect(socket, &QSslSocket::encrypted, this, &smtp_sender::encrypted);
    connect(
        socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this, &smtp_sender::certificateErrors);
    connect(timer, &QTimer::timeout, this, &smtp_sender::timeOut);
    connect(&m_dialogueTimer, &QTimer::timeout, this, &smtp_sender::dialogueTimeOut);
    connect(&m_refusalTimer, &QTimer::timeout, this, [this] { fail(m_refusal); });
}

smtp_sender::~smtp_sender()
{
    socket->disconnect(this);
    socket->abort();
}

void smtp_sender::setMailSettings(const SmtpMailSettings &settings)
{
    port = settings.port;
    needAuth = settings.needAuth;
    from = settings.from;
    to = settings.to;
    server = settings.server;
    subject = settings.subject;
    user = settings.user;
    password = settings.password;
}

void smtp_sender::startMail()
{
    if (sending)
        return;
    transcript.clear();
    m_logTranscript.clear();
    m_replyLines.clear();
    m_certificateProblem.clear();
    m_ehloReplyPending = false;
    m_encrypted = false;
    dialogueState = Greeting;
    socket->abort();
    sending = true;
    smtpTrace(QStringLiteral("SMTP Test start\n") + message);

    // Settings that cannot work fail at once, but the outcome still arrives later like every other.
    QString refusal;
    if (port < 1 || port > 65535)
        refusal = QStringLiteral("SMTP error: Invalid SMTP port %1. Check Your SMTP Settings.").arg(port);
    else if (port == ImplicitTlsPort && !QSslSocket::supportsSsl())
        refusal = QStringLiteral("SMTP error: TLS is not available on this computer. Check Your SMTP Settings.");
    if (!refusal.isEmpty()) {
        m_refusal = refusal;
        m_refusalTimer.start(0);
        return;
    }
    socket->setSslConfiguration(smtpTlsConfiguration());
    socket->setPeerVerifyName(singleLine(server));
    // Both limits count from here: loading the TLS library and the trust store may take a while the first time.
    timer->start(m_limits.connectMs);
    m_dialogueTimer.start(m_limits.dialogueMs);
    if (port == ImplicitTlsPort)
        socket->connectToHostEncrypted(singleLine(server), static_cast<quint16>(port));
    else
        socket->connectToHost(singleLine(server), static_cast<quint16>(port));
}

void smtp_sender::connected()
{
    timer->stop();
}

void smtp_sender::disconnected()
{
    timer->stop();
    smtpTrace(QStringLiteral("SMTP Sender Disconnected"));
    if (!sending)
        return;
    // Closed without an error report: the same as a close by the server.
    if (dialogueState == Close)
        finish(true, transcript, m_logTranscript);
    else
        fail(socketErrorText(QAbstractSocket::RemoteHostClosedError, QString()));
}

void smtp_sender::displayError(QAbstractSocket::SocketError error)
{
    timer->stop();
    if (!sending)
        return;
    smtpTrace(QStringLiteral("SMTP Error"));
    // The mail was accepted before QUIT; a server that hangs up instead of answering QUIT has still taken it.
    if (error == QAbstractSocket::RemoteHostClosedError && dialogueState == Close) {
        finish(true, transcript, m_logTranscript);
        return;
    }
    if (error == QAbstractSocket::SslHandshakeFailedError && !m_certificateProblem.isEmpty()) {
        fail(QStringLiteral("SMTP error: The certificate of the SMTP server could not be verified (%1). "
                            "Neither the login nor the mail was sent. Check Your SMTP Settings.")
                 .arg(m_certificateProblem));
        return;
    }
    fail(socketErrorText(error, socket->errorString()));
}

void smtp_sender::certificateErrors(const QList<QSslError> &errors)
{
    // Not ignored: the socket ends the handshake, and displayError reports these reasons.
    QStringList reasons;
    for (const QSslError &error : errors)
        reasons << error.errorString();
    reasons.removeDuplicates();
    m_certificateProblem = reasons.join(QStringLiteral("; "));
    smtpTrace(QStringLiteral("SMTP certificate not verified: ") + m_certificateProblem);
}

void smtp_sender::readyRead()
{
    while (sending && socket->canReadLine()) {
        const QByteArray bytes = socket->readLine();
        if (bytes.size() > MaxReplyLineBytes) {
            fail(
                QStringLiteral("SMTP error: The SMTP server sent a line longer than %1 bytes.").arg(MaxReplyLineBytes));
            return;
        }
        QString line = QString::fromUtf8(bytes);
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        smtpTrace(line);
        appendToTranscript(line + QLatin1Char('\n'), line + QLatin1Char('\n'));
        if (transcript.size() > MaxTranscriptChars) {
            fail(QStringLiteral("SMTP error: The replies of the SMTP server are too long."));
            return;
        }
        m_replyLines << line;
        // "250-..." continues the reply; the final line has a space (or nothing) after the code.
        if (line.size() >= 4 && line.at(3) == QLatin1Char('-'))
            continue;
        const QStringList reply = m_replyLines;
        m_replyLines.clear();
        handleReply(reply);
    }
    if (sending && socket->bytesAvailable() > MaxReplyLineBytes)
        fail(QStringLiteral("SMTP error: The SMTP server sent a line longer than %1 bytes.").arg(MaxReplyLineBytes));
}

void smtp_sender::handleReply(const QStringList &lines)
{
    const QString &finalLine = lines.last();
    const QChar digit = finalLine.isEmpty() ? QChar() : finalLine.at(0);
    // Close takes any reply; a reply during the TLS handshake is one the server had no business sending.
    const char wanted = expectedDigit(dialogueState);
    if (dialogueState == TlsHandshake || (wanted != 0 && digit != QLatin1Char(wanted))) {
        finish(false, UnexpectedReply + transcript, UnexpectedReply + m_logTranscript);
        return;
    }
    switch (dialogueState) {
    case Greeting:
        sendEhlo();
        break;
    case Auth:
    case MailFrom:
        if (m_ehloReplyPending) {
            afterEhloReply(lines);
        } else {
            send(QStringLiteral("MAIL FROM: <") + singleLine(from) + QStringLiteral(">\r\n"));
            dialogueState = RcptTo;
        }
        break;
    case User:
        send(QString::fromLatin1(user.toUtf8().toBase64()) + QStringLiteral("\r\n"));
        dialogueState = Pass;
        break;
    case Pass:
        send(QString::fromLatin1(password.toUtf8().toBase64()) + QStringLiteral("\r\n"),
            HiddenPassword + QStringLiteral("\r\n"));
        dialogueState = MailFrom;
        break;
    case RcptTo:
        send(QStringLiteral("RCPT TO: <") + singleLine(to) + QStringLiteral(">\r\n"));
        dialogueState = Data;
        break;
    case Data:
        send(QStringLiteral("DATA\r\n"));
        dialogueState = Body;
        break;
    case Body:
        // The message ends with CR LF, so ".\r\n" is the line that ends the data.
        send(message + (message.endsWith(QLatin1String("\r\n")) ? QString() : QStringLiteral("\r\n"))
            + QStringLiteral(".\r\n"));
        dialogueState = Quit;
        break;
    case Quit:
        send(QStringLiteral("QUIT\r\n"));
        dialogueState = Close;
        break;
    case Close:
        finish(true, transcript, m_logTranscript);
        break;
    case StartTls:
        // Whatever came in clear after the go-ahead is discarded: only the handshake may follow.
        socket->readAll();
        dialogueState = TlsHandshake;
        socket->startClientEncryption();
        break;
    case TlsHandshake:
        break;
    }
}

void smtp_sender::afterEhloReply(const QStringList &lines)
{
    m_ehloReplyPending = false;
    if (!m_encrypted && offersStartTls(lines)) {
        // Once protection is offered nothing more goes out in clear.
        if (!QSslSocket::supportsSsl()) {
            fail(QStringLiteral("SMTP error: The SMTP server offers STARTTLS, but TLS is not available on this "
                                "computer. Check Your SMTP Settings."));
            return;
        }
        send(QStringLiteral("STARTTLS\r\n"));
        dialogueState = StartTls;
        return;
    }
    if (dialogueState == Auth) {
        send(QStringLiteral("AUTH LOGIN\r\n"));
        dialogueState = User;
    } else {
        send(QStringLiteral("MAIL FROM: <") + singleLine(from) + QStringLiteral(">\r\n"));
        dialogueState = RcptTo;
    }
}

void smtp_sender::encrypted()
{
    m_encrypted = true;
    smtpTrace(QStringLiteral("SMTP TLS established"));
    // After STARTTLS the server forgets what it knew: greet it again. On port 465 the greeting comes now.
    if (dialogueState == TlsHandshake)
        sendEhlo();
}

void smtp_sender::sendEhlo()
{
    send(QStringLiteral("EHLO ") + ehloName() + QStringLiteral("\r\n"));
    m_ehloReplyPending = true;
    dialogueState = needAuth ? Auth : MailFrom;
}

void smtp_sender::send(const QString &command, const QString &forLog)
{
    socket->write(command.toUtf8());
    const QString logged = forLog.isNull() ? command : forLog;
    appendToTranscript(command, logged);
    smtpTrace(logged.endsWith(QLatin1String("\r\n")) ? logged.chopped(2) : logged);
}

void smtp_sender::appendToTranscript(const QString &text, const QString &forLog)
{
    transcript += text;
    m_logTranscript += forLog;
}

void smtp_sender::timeOut()
{
    timer->stop();
    fail(QStringLiteral("SMTP error: Time Out %1s.").arg(seconds(m_limits.connectMs)));
}

void smtp_sender::dialogueTimeOut()
{
    const QString text = QStringLiteral("SMTP error: Time Out %1s. The SMTP server did not finish the dialogue.\n")
                             .arg(seconds(m_limits.dialogueMs));
    finish(false, text + transcript, text + m_logTranscript);
}

void smtp_sender::fail(const QString &text)
{
    finish(false, text, text);
}

void smtp_sender::finish(bool ok, const QString &text, const QString &textForLog)
{
    if (!sending)
        return;
    // Cleared before the signal, so that its receiver may start the next mail at once.
    sending = false;
    timer->stop();
    m_dialogueTimer.stop();
    m_refusalTimer.stop();
    m_replyLines.clear();
    dialogueState = Close;
    m_lastOutcomeForLog = textForLog;
    socket->abort();
    smtpTrace(ok ? QStringLiteral("SMTP Ok..............") : textForLog);
    if (ok)
        emit smtpSenderOk(text);
    else
        emit smtpSenderError(text);
}
