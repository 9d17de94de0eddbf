// The firewall chosen per call: ufw where it is active, else nftables.
#include "platform/firewall.h"

#include "platform/firewall_backends.h"

#include <QProcess>
#include <QStandardPaths>

QString firewallRuleName()
{
    // Both firewalls find the service's rules by this comment alone, so changing it leaves rules
    // added under the old text unfound.
    return QStringLiteral("Orvex SMART Monitor");
}

FirewallCommandResult runFirewallCommand(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    FirewallCommandResult result;
    // Firewall programs live in the administrator's directories, which a user's PATH may lack.
    QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(program, { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
    if (path.isEmpty()) {
        result.error = QStringLiteral("%1 is not installed").arg(program);
        return result;
    }
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForStarted(5000)) {
        result.error = QStringLiteral("%1 could not be started: %2").arg(program, process.errorString());
        return result;
    }
    // Closing the write channel ends nft's standard input; without it "nft -f -" would wait until
    // the 30-second limit.
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(1000);
        result.error = QStringLiteral("%1 did not finish").arg(program);
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // Success needs a normal exit with code 0; the program's standard error is preferred as the
    // reason, else the exit code is named.
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!result.ok)
        result.error = errors.isEmpty()
            ? QStringLiteral("%1 failed with exit code %2").arg(program).arg(process.exitCode())
            : errors;
    return result;
}

bool firewallPortOpen(quint16 port, QString &error)
{
    // ufw::active() runs "ufw status" on every call, so each operation runs at least two commands;
    // a missing ufw counts as inactive and selects nftables.
    return ufw::active() ? ufw::portOpen(port, error) : nftables::portOpen(port, error);
}

bool openFirewallPort(quint16 port, QString &error)
{
    return ufw::active() ? ufw::openPort(port, error) : nftables::openPort(port, error);
}

bool closeFirewallPort(quint16 port, QString &error)
{
    return ufw::active() ? ufw::closePort(port, error) : nftables::closePort(port, error);
}
