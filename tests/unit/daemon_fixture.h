// A protocol server in this process, on a free port, with a temporary service directory and
// an in-memory account list, for tests that drive the dispatcher directly.
#pragma once

#include "platform/accounts.h"
#include "platform/machine_backends.h"
#include "service/alerts/alert_notifier.h"
#include "service/settings/service_settings.h"
#include "service/protocol/tw_daemon.h"

#include <QTemporaryDir>
#include <memory>

class FixedAccounts : public AccountSource {
public:
    QVector<LocalAccount> accounts { { QStringLiteral("root"), 2 }, { QStringLiteral("ada"), 1 },
        { QStringLiteral("svc"), 0 } };
    bool listAccounts(QVector<LocalAccount> &out) const override
    {
        out = accounts;
        return true;
    }
};

class RecordingAlerts : public AlertNotifier {
public:
    QStringList entries;
    QStringList mails;
    void writeEventLog(const QString &text, EventType, int, int) override { entries << text; }
    bool sendAlarmMail(int, const QString &text) override
    {
        mails << text;
        return true;
    }
};

class DaemonFixture {
public:
    explicit DaemonFixture(MachineBackends machine = {})
    {
        setServiceSettingsDefaults();
        serviceSettings().Port = 0; // any free port
        serviceSettings().serviceDirectory = directory.path() + QLatin1Char('/');
        daemon = std::make_unique<TwDaemon>(std::move(machine), accounts, alerts);
    }
    ~DaemonFixture() { daemon.reset(); }

    // Sends decoded fields through the dispatcher and returns the clear reply ("" for none).
    QString ask(const QString &request);

    QTemporaryDir directory;
    FixedAccounts accounts;
    RecordingAlerts alerts;
    std::unique_ptr<TwDaemon> daemon;
};
