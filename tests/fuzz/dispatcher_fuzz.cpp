// Fuzzes the protocol server's command table with arbitrary decoded field lists, on the simulated
// server machine with its drives detected.
#include "common/scramble.h"
#include "fuzz_check.h"
#include "platform/accounts.h"
#include "platform/machine_backends.h"
#include "service/alerts/alert_notifier.h"
#include "service/disk/drive_record.h"
#include "service/settings/service_settings.h"
#include "service/protocol/tw_daemon.h"
#include "service/protocol/wire_format.h"
#include "service/scan/scan_tread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class FuzzAccounts : public AccountSource {
public:
    bool listAccounts(QVector<LocalAccount> &out) const override
    {
        out = { { QStringLiteral("root"), 2 }, { QStringLiteral("ada"), 1 }, { QStringLiteral("svc"), 0 } };
        return true;
    }
};

// Alerts go nowhere: no mail leaves the machine, and nothing piles up across inputs.
class DiscardedAlerts : public AlertNotifier {
public:
    void writeEventLog(const QString &, EventType, int, int) override { }
    bool sendAlarmMail(int, const QString &) override { return true; }
};

struct DispatcherRig {
    QTemporaryDir directory;
    FuzzAccounts accounts;
    DiscardedAlerts alerts;
    std::unique_ptr<TwDaemon> daemon;
    ServiceSettings settingsAfterStart;
};

DispatcherRig *rig = nullptr;

[[noreturn]] void setupFailed(const char *why)
{
    std::fprintf(stderr, "dispatcher_fuzz set-up failed: %s\n", why);
    std::exit(2);
}

// The server machine with every hanging S.M.A.R.T. read cut to a second, so detection ends soon.
QString writeServerMachine(const QString &directory)
{
    QFile source(QStringLiteral(TARNWATCH_SOURCE_DIR "/machines/server.json"));
    if (!source.open(QIODevice::ReadOnly))
        setupFailed("machines/server.json does not open");
    QJsonObject machine = QJsonDocument::fromJson(source.readAll()).object();
    QJsonArray drives = machine.value(QStringLiteral("drives")).toArray();
    for (QJsonValueRef entry : drives) {
        QJsonObject drive = entry.toObject();
        if (drive.contains(QStringLiteral("hangSeconds")) || drive.value(QStringLiteral("hangs")).toBool())
            drive.insert(QStringLiteral("hangSeconds"), 1);
        entry = drive;
    }
    machine.insert(QStringLiteral("drives"), drives);
    const QString path = directory + QStringLiteral("/server.json");
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly) || target.write(QJsonDocument(machine).toJson()) <= 0)
        setupFailed("the machine copy cannot be written");
    return path;
}

// Keywords whose work would slow every input down or reach past this process are renamed, so
// they are answered as unknown commands: re-detection (RESET, REFRESH), STOPSCAN's pause,
// password checks, and scans that would really start.
void defuse(QStringList &fields)
{
    static const QSet<QString> renamed = { QStringLiteral("RESET"), QStringLiteral("REFRESH"),
        QStringLiteral("STOPSCAN"), QStringLiteral("CHECKPASS") };
    QString &keyword = fields[0];
    if (renamed.contains(keyword)) {
        keyword.prepend(QLatin1Char('X'));
    } else if (keyword == QLatin1String("STARTSCAN")) {
        const int drive = fields.value(1).toInt();
        if (drive >= 0 && drive < scanThreadList().size())
            keyword.prepend(QLatin1Char('X'));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    rig = new DispatcherRig;
    if (!rig->directory.isValid())
        setupFailed("no temporary directory");
    // Every file the service writes (ini file, registry hive, temperature log) stays in the
    // temporary directory.
    const QByteArray base = rig->directory.path().toLocal8Bit();
    qputenv("TARNWATCH_HOME", base + "/home");
    qputenv("TARNWATCH_ETC", base + "/etc");
    qputenv("TARNWATCH_RUN", base + "/run");
    qputenv("XDG_CONFIG_HOME", base + "/config");
    const QString machinePath = writeServerMachine(rig->directory.path());

    setServiceSettingsDefaults();
    serviceSettings().Port = 0; // any free port
    serviceSettings().serviceDirectory = rig->directory.path() + QStringLiteral("/home/");
    rig->daemon = std::make_unique<TwDaemon>(simulatedMachineBackends(machinePath), rig->accounts, rig->alerts);

    QElapsedTimer waited;
    waited.start();
    while (rig->daemon->isDetecting()) {
        if (waited.elapsed() > 60000)
            setupFailed("detection did not end within 60 s");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (driveList().isEmpty())
        setupFailed("the server machine has no drives");
    rig->settingsAfterStart = serviceSettings();
    // The server is shut down as the service would (its scan threads go with it) before the
    // leak check at exit; registered now, it runs before the statics it needs are destroyed.
    std::atexit([] {
        delete rig;
        rig = nullptr;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Every input starts from the same settings, whatever an earlier SET or SETTIME changed.
    serviceSettings() = rig->settingsAfterStart;

    QStringList fields
        = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size)).split(FieldSeparator);
    defuse(fields);
    const QByteArray reply = rig->daemon->dispatchCommand(fields);

    if (reply.isEmpty()) {
        fuzzCheck(fields.first() == QLatin1String("BLABLA"), "only the keep-alive goes unanswered", fields.first());
        return 0;
    }
    fuzzCheck(reply.endsWith("\r\n"), "a reply ends with CR LF");
    const QByteArray line = reply.chopped(2);
    fuzzCheck(!line.contains('\r') && !line.contains('\n'), "a reply is one line on the wire");
    const QString clear = unscrambleText(QString::fromLatin1(line));
    fuzzCheck(clear != QLatin1String("~ERR"), "a reply decodes", QString::fromLatin1(line));
    fuzzCheck(!clear.isEmpty(), "a reply has text");
    return 0;
}
