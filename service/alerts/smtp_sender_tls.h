// What the mail sender trusts: the system's CA certificates, or those that SSL_CERT_FILE and SSL_CERT_DIR name.
#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

// The certificates named by SSL_CERT_FILE (one PEM file that may hold many) and SSL_CERT_DIR (directories separated
// by ":", of which only files named by subject hash, "1a2b3c4d.0", are read). False when neither variable is set:
// the system store applies.
bool certificatesFromOpenSslVariables(QList<QSslCertificate> &certificates);

// A client configuration that verifies the server's certificate against the trust store above.
QSslConfiguration smtpTlsConfiguration();
