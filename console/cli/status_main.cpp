// tarnwatch-status: one poll exchange per host through the console's client, printed as a
// table per host or as JSON; the exit code says whether every host is reachable and OK.
#include "console/cli/status_report.h"
#include "console/cli/status_target.h"
#include "console/core/host_record.h"
#include "console/core/smart_tcp_timer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTextStream>
#include <cstdio>

namespace {

// This is the exit code for a bad command line, apart from the 0, 1 and 2 that report host state.
constexpr int UsageExitCode = 3;

const char UsageText[] = "Usage: tarnwatch-status [--json] [--timeout SECONDS] HOST[:PORT] ...\n"
                         "\n"
                         "Asks the Tarnwatch service of each HOST (port 5000 unless given) for its disks and\n"
                         "prints, per host, each disk's model, serial number, health, status, temperature and\n"
                         "power-on time.\n"
                         "\n"
                         "  --json               print the same as JSON\n"
                         "  --timeout SECONDS    wait at most this long for a host's connection and each answer\n"
                         "                       (default 30)\n"
                         "  --help               show this text\n"
                         "\n"
                         "HOST is a computer name, an IPv4 address, or an IPv6 address ([ADDRESS]:PORT with a port).\n"
                         "\n"
                         "Exit status: 0 every host reachable and OK, 1 a disk in WARNING, 2 a disk in ALARM or a\n"
                         "host not reachable, 3 a wrong command line.\n";

void printError(const QString &text)
{
    // Errors go to stderr, so the JSON or tables on stdout stay unmixed.
    QTextStream(stderr) << "tarnwatch-status: " << text << "\n"
                        << "Try \"tarnwatch-status --help\".\n";
}

// Runs one poll exchange per target at once and waits until each has ended.
QVector<PolledHost> pollAll(const QVector<StatusTarget> &targets, int timeoutMs)
{
    QVector<PolledHost> polled;
    int pending = 0;
    QEventLoop loop;
    for (const StatusTarget &target : targets) {
        HostRecord record;
        const QHostAddress address(target.host);
        // A string that does not parse as an address is taken as a computer name.
        if (address.isNull()) {
            record.kind = HostByName;
            record.hostName = target.host;
        } else {
            record.kind = HostByAddress;
            record.address = address;
        }
        record.port = target.port;
        // Both ports get the target's port, which is 5000 when the argument named none.
        record.servicePort = target.port;
        PolledHost p;
        p.target = target;
        // addHost returns the record's index in hostTable, and the completion signal later reports
        // that index back.
        p.host = addHost(std::move(record));
        polled.append(p);
    }
    for (PolledHost &p : polled) {
        SMART_Tcp_Timer *client = hostTable[static_cast<size_t>(p.host)].client.get();
        // The same timeout, in milliseconds, applies to the connection and to each answer.
        client->setTimeouts(timeoutMs, timeoutMs);
        client->setHistoryRequests(false);
        // The handler finds the entry by host index and copies the client's error; 0 counts as
        // reachable. The last completion quits the loop. polled and pending are captured by
        // reference and live until pollAll returns.
        QObject::connect(client, &SMART_Tcp_Timer::getSMART_Info_completed, &loop, [&, client](int host) {
            for (PolledHost &done : polled) {
                if (done.host == host) {
                    done.error = client->lastError();
                    done.errorText = client->lastErrorText();
                }
            }
            if (--pending == 0)
                loop.quit();
        });
        // Every connection is made and counted before any request is sent, so no early completion
        // can bring pending to zero while other requests have yet to start.
        ++pending;
    }
    for (const PolledHost &p : polled)
        hostTable[static_cast<size_t>(p.host)].client->getSMART_Info();
    // With no targets nothing would ever quit the loop, so it runs only when something is pending.
    if (pending > 0)
        loop.exec();
    return polled;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    bool json = false;
    int timeoutSeconds = 30;
    QVector<StatusTarget> targets;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Help wins only if it is reached before an error: "--bogus --help" fails on the unknown
        // option.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            QTextStream(stdout) << UsageText;
            return 0;
        }
        if (argument == QLatin1String("--json")) {
            json = true;
        } else if (argument == QLatin1String("--timeout") || argument.startsWith(QLatin1String("--timeout="))) {
            QString value;
            if (argument.contains(QLatin1Char('='))) {
                // Everything after the first "=" is the value. So "--timeout=" gives an empty
                // value, which fails toInt, as a "--timeout" at the end of the line does.
                value = argument.section(QLatin1Char('='), 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments.at(++i);
            }
            bool ok = false;
            timeoutSeconds = value.toInt(&ok);
            // For example, "--timeout 0" and "--timeout 5000" are refused, while "--timeout 45"
            // waits 45000 ms.
            if (!ok || timeoutSeconds < 1 || timeoutSeconds > 3600) {
                printError(QStringLiteral("--timeout needs a number of seconds from 1 to 3600"));
                return UsageExitCode;
            }
        } else if (argument.startsWith(QLatin1Char('-'))) {
            // Any other argument that begins with "-", including a lone "-", is an unknown option.
            printError(QStringLiteral("unknown option \"%1\"").arg(argument));
            return UsageExitCode;
        } else {
            StatusTarget target;
            QString error;
            if (!parseStatusTarget(argument, target, error)) {
                printError(error);
                return UsageExitCode;
            }
            targets.append(target);
        }
    }
    if (targets.isEmpty()) {
        printError(QStringLiteral("name at least one HOST"));
        return UsageExitCode;
    }
    const QVector<PolledHost> polled = pollAll(targets, timeoutSeconds * 1000);
    QTextStream out(stdout);
    // The output is written as UTF-8 whatever the locale, which the degree sign in the tables
    // needs.
    out.setCodec("UTF-8");
    out << (json ? formatStatusJson(polled) : formatStatusText(polled));
    out.flush();
    const int code = statusExitCode(polled);
    // The exit code and both formats read the host table, so it is cleared only after they are
    // done.
    clearHostTable();
    return code;
}
