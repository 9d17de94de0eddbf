// A real SMTP server on loopback for the mail tests (tests/support/smtp_test_server.py on Debian's aiosmtpd), and
// the certificates that its TLS tests need, made with openssl.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

// A test CA, a server certificate it signed for "localhost" and 127.0.0.1, one it signed for another host, and a
// self-signed one for "localhost" that no trust store holds.
class TestCertificates {
public:
    bool make()
    {
        return run({ "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                   "2", "-subj", "/CN=Tarnwatch Test CA", "-keyout", path("ca.key"), "-out", path("ca.pem") })
            && signedCertificate("server", "localhost", "DNS:localhost,IP:127.0.0.1")
            && signedCertificate("elsewhere", "mail.elsewhere.test", "DNS:mail.elsewhere.test")
            && run({ "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", "-keyout",
                path("stranger.key"), "-out", path("stranger.pem") });
    }
    QString caFile() const { return path("ca.pem"); }
    // "server", "elsewhere" or "stranger": the certificate and key files.
    QString certificate(const QString &name) const { return path(name + QStringLiteral(".pem")); }
    QString key(const QString &name) const { return path(name + QStringLiteral(".key")); }
    QString directory() const { return m_directory.path(); }
    QString error() const { return m_error; }

private:
    QString path(const QString &name) const { return m_directory.filePath(name); }
    bool signedCertificate(const QString &name, const QString &commonName, const QString &altNames)
    {
        QFile extensions(path(name + QStringLiteral(".ext")));
        if (!extensions.open(QIODevice::WriteOnly))
            return false;
        extensions.write("subjectAltName=" + altNames.toLatin1() + "\n");
        extensions.close();
        return run({ "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                   QStringLiteral("/CN=") + commonName, "-keyout", key(name), "-out", path(name + ".csr") })
            && run({ "x509", "-req", "-in", path(name + ".csr"), "-CA", caFile(), "-CAkey", path("ca.key"),
                "-CAcreateserial", "-days", "2", "-extfile", extensions.fileName(), "-out", certificate(name) });
    }
    bool run(const QStringList &arguments)
    {
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), arguments);
        if (openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0)
            return true;
        m_error += QString::fromLocal8Bit(openssl.readAll()) + openssl.errorString();
        return false;
    }

    QTemporaryDir m_directory;
    QString m_error;
};

// One server process: "smtp" (aiosmtpd), "stall" (accepts, never answers) or "backlog" (connections never complete).
class SmtpTestServer {
public:
    ~SmtpTestServer() { stop(); }

    // Extra arguments: "--auth", "user:password", "--cert", file, "--key", file, "--require-tls", "--implicit-tls",
    // "--host", address, "--port", number.
    bool start(const QStringList &extra = {}, const QString &mode = QStringLiteral("smtp"))
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"),
            QStringList { QStringLiteral(TARNWATCH_SOURCE_DIR "/tests/support/smtp_test_server.py"),
                QStringLiteral("--dir"), m_directory.path(), QStringLiteral("--mode"), mode }
                + extra);
        if (!m_process.waitForStarted(10000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(15000))
                return false;
        }
        const QByteArray line = m_process.readLine().trimmed();
        m_port = static_cast<quint16>(line.mid(5).toUInt());
        return line.startsWith("PORT ") && m_port != 0;
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    quint16 port() const { return m_port; }
    QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

    // The mails that arrived, in order: "from", "to" (a list), "content" (as the server stored it, dots undone),
    // "tls" and "login".
    QList<QJsonObject> mails() const
    {
        QList<QJsonObject> found;
        for (int number = 1;; ++number) {
            QFile file(QDir(m_directory.path()).filePath(QStringLiteral("mail-%1.json").arg(number)));
            if (!file.open(QIODevice::ReadOnly))
                return found;
            found << QJsonDocument::fromJson(file.readAll()).object();
        }
    }
    // Every piece the server received, one per line: "plain b'...'" before TLS, "tls b'...'" inside it.
    QByteArray rawLog() const
    {
        QFile file(QDir(m_directory.path()).filePath(QStringLiteral("raw.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_directory;
    QProcess m_process;
    quint16 m_port = 0;
};
