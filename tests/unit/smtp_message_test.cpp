// The texts of the mail sender: DATA's line ends and full stops, the alert mail, SMTPTEST's parameters, and the
// trust store that SSL_CERT_FILE and SSL_CERT_DIR name.
#include "service/alerts/smtp_sender_message.h"
#include "service/alerts/smtp_sender_tls.h"
#include "support/scoped_variable.h"
#include "support/smtp_test_server.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Bare LF and lone CR both become CR LF. Any line that starts with a full stop gets one more:
// "..two" goes out as "...two", while a full stop inside a line is left as it is.
TEST(SmtpMessage, NormalisingEndsLinesWithCrLfAndDoublesLeadingFullStops)
{
    const struct {
        QString text;
        QString sent;
    } cases[] = {
        { "a\nb\n", "a\r\nb\r\n" },
        { "a\r\nb\rc\n", "a\r\nb\r\nc\r\n" },
        { "a\n.\nb\n", "a\r\n..\r\nb\r\n" },
        // Two full-stop lines in a row: each is doubled, so neither can end the data.
        { "a\n.\n.\nb\n", "a\r\n..\r\n..\r\nb\r\n" },
        { ".first\n..two\nmid.dle\n.\n", "..first\r\n...two\r\nmid.dle\r\n..\r\n" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(normaliseMessageText(c.text), c.sent) << c.text.toStdString();
}

TEST(SmtpMessage, AlarmMailCarriesTheHeadingOfItsLevel)
{
    SmtpMailSettings settings;
    settings.from = QStringLiteral("tw@example.test");
    settings.to = QStringLiteral("admin@example.test");
    settings.subject = QStringLiteral("Disk alert");
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7));
    // Level 2 gives the WARNING heading and level 3 gives ALARM. The heading line names the host
    // in parentheses and the time as year-month-day and hours:minutes:seconds, and follows the
    // three header lines. The text is copied as it is, and one final line feed is added.
    EXPECT_EQ(alarmMailText(settings, 2, QStringLiteral("host1"), time, QStringLiteral("ID: 0 M\n   T")),
        QStringLiteral("From: tw@example.test\nTo: admin@example.test\nSubject: Disk alert\n"
                       "WARNING from (host1) 2026-03-04 05:06:07\nID: 0 M\n   T\n"));
    EXPECT_TRUE(alarmMailText(settings, 3, QStringLiteral("host1"), time, QString())
                    .contains(QStringLiteral("\nALARM from (host1) 2026-03-04 05:06:07\n")));
    // A line break in an address or the subject cannot start a header or a command of its own.
    settings.subject = QStringLiteral("x\r\nBcc: someone@else.test");
    // The CR and LF are dropped, not replaced, so the rest of the subject stays on the Subject
    // line.
    EXPECT_TRUE(mailText(settings, QString()).contains(QStringLiteral("Subject: xBcc: someone@else.test\n")));
}

TEST(SmtpMessage, SmtpTestParametersNeedNineValues)
{
    SmtpMailSettings settings;
    QString body;
    // Values are separated by "~;"; eight values are refused.
    EXPECT_FALSE(parseSmtpTestParameters(QStringLiteral("25~;1~;a~;b~;c~;d~;e~;f"), settings, body));
    // Nine values in the order port, auth flag, from, to, server, subject, user, password, body; a
    // tenth is ignored, and an empty user stays empty.
    ASSERT_TRUE(parseSmtpTestParameters(
        QStringLiteral("2525~;1~;from@x~;to@y~;mail.test~;Subj~;~;pw~;body~;ignored"), settings, body));
    EXPECT_EQ(settings.port, 2525);
    EXPECT_TRUE(settings.needAuth);
    EXPECT_EQ(settings.from, QStringLiteral("from@x"));
    EXPECT_EQ(settings.to, QStringLiteral("to@y"));
    EXPECT_EQ(settings.server, QStringLiteral("mail.test"));
    EXPECT_EQ(settings.subject, QStringLiteral("Subj"));
    EXPECT_EQ(settings.user, QString());
    EXPECT_EQ(settings.password, QStringLiteral("pw"));
    EXPECT_EQ(body, QStringLiteral("body"));
    // Only the eighth value is masked, always with eight asterisks, so the six-letter password's
    // length does not show.
    EXPECT_EQ(hideSmtpTestPassword(QStringLiteral("25~;1~;f~;t~;s~;j~;u~;secret~;b")),
        QStringLiteral("25~;1~;f~;t~;s~;j~;u~;********~;b"));
}

TEST(SmtpTrustStore, OpenSslVariablesReplaceTheSystemStore)
{
    TestCertificates certificates;
    ASSERT_TRUE(certificates.make()) << certificates.error().toStdString();
    QList<QSslCertificate> found;
    {
        ScopedVariable file("SSL_CERT_FILE", QByteArray());
        ScopedVariable directory("SSL_CERT_DIR", QByteArray());
        // With both variables empty no certificates are reported, so the caller has nothing from
        // these variables to use in place of the system store.
        EXPECT_FALSE(certificatesFromOpenSslVariables(found));
    }
    // A directory is read the way OpenSSL reads it: only files named by subject hash count.
    QTemporaryDir hashed;
    // The same kind of file is placed under a hash-style name and under a plain .pem name. Only
    // the first is expected to be read.
    QFile::copy(certificates.certificate(QStringLiteral("stranger")), hashed.filePath(QStringLiteral("0a1b2c3d.0")));
    QFile::copy(certificates.certificate(QStringLiteral("elsewhere")), hashed.filePath(QStringLiteral("loose.pem")));
    QTemporaryDir bundle;
    QFile out(bundle.filePath(QStringLiteral("bundle.pem")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The bundle is the CA certificate followed by the server certificate in one file.
    for (const QString &name : { certificates.caFile(), certificates.certificate(QStringLiteral("server")) }) {
        QFile in(name);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        out.write(in.readAll());
    }
    out.close();
    ScopedVariable file("SSL_CERT_FILE", out.fileName().toLocal8Bit());
    // SSL_CERT_DIR may list several directories separated by colons; a missing one does not stop
    // the others from being read.
    ScopedVariable directory("SSL_CERT_DIR", ("/nonexistent:" + hashed.path()).toLocal8Bit());
    ASSERT_TRUE(certificatesFromOpenSslVariables(found));
    QStringList names;
    for (const QSslCertificate &certificate : found)
        names << certificate.subjectInfo(QSslCertificate::CommonName).join(QLatin1Char(','));
    names.sort();
    // Sorted common names: the CA and the server certificate from the bundle, plus the hash-named
    // file, whose subject is also localhost. The loose .pem file is not among them.
    EXPECT_EQ(names, QStringList({ "Tarnwatch Test CA", "localhost", "localhost" }));
    // The TLS configuration's CA list is built from the same three certificates found through the
    // variables.
    EXPECT_EQ(smtpTlsConfiguration().caCertificates().size(), 3);
}
