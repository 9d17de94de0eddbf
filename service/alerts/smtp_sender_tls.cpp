// The trust store from the OpenSSL variables, and the TLS settings of the mail sender.
#include "service/alerts/smtp_sender_tls.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

QList<QSslCertificate> pemCertificates(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(file.readAll(), QSsl::Pem);
}

} // namespace

bool certificatesFromOpenSslVariables(QList<QSslCertificate> &certificates)
{
    const QString file = qEnvironmentVariable("SSL_CERT_FILE");
    const QString directories = qEnvironmentVariable("SSL_CERT_DIR");
    if (file.isEmpty() && directories.isEmpty())
        return false;
    certificates.clear();
    if (!file.isEmpty())
        certificates += pemCertificates(file);
    // The names OpenSSL looks up in a certificate directory: the subject hash and a sequence number.
    static const QRegularExpression hashedName(QStringLiteral("^[0-9a-f]{8}\\.[0-9]+$"));
    for (const QString &directory : directories.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QStringList names = QDir(directory).entryList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &name : names) {
            if (hashedName.match(name).hasMatch())
                certificates += pemCertificates(QDir(directory).filePath(name));
        }
    }
    return true;
}

QSslConfiguration smtpTlsConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::SecureProtocols);
    QList<QSslCertificate> certificates;
    // Setting the list also stops Qt from loading the system's certificates on demand.
    if (certificatesFromOpenSslVariables(certificates))
        configuration.setCaCertificates(certificates);
    return configuration;
}
