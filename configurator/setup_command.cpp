// "init" and "remove": the setup runs on the thread pool while the event loop shows progress.
#include "configurator/setup_command.h"

#include "configurator/service_setup.h"
#include "configurator/tw_serv_config.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>

bool isSetupCommand(const QString &argument)
{
    // Matching is exact and case-sensitive, so "Init" or " init" is not a setup command.
    return argument == QStringLiteral("init") || argument == QStringLiteral("remove");
}

int runSetupCommand(const QString &argument)
{
    const ConfiguratorTarget target = localServiceTarget();
    const bool install = argument == QStringLiteral("init");
    // The watcher's finished signal ends the local loop. It is connected before setFuture, so a
    // job that ends at once still quits the loop.
    QFutureWatcher<ServiceSetupResult> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<ServiceSetupResult>::finished, &loop, &QEventLoop::quit);
    // The lambda captures the target and the choice by value, so the pool thread uses only its own
    // copies and none of this stack.
    watcher.setFuture(QtConcurrent::run([target, install]() {
        return install ? installAndStartService(target.executable, target.running)
                       : removeInstalledService(target.executable, target.running);
    }));
    loop.exec();
    // result() does not wait here, because the loop quits only after finished.
    const ServiceSetupResult result = watcher.result();
    for (const ConfiguratorMessage &shown : result.messages) {
        if (!install) {
            // Removal shows no window; its failures go to the terminal.
            std::fprintf(stderr, "%s %s\n", qPrintable(shown.text), qPrintable(shown.detail));
            continue;
        }
        // Only Information keeps its icon; every other kind is shown as Critical. Each box is
        // modal, so the messages appear one after another.
        QMessageBox box(
            shown.kind == ConfiguratorMessage::Information ? QMessageBox::Information : QMessageBox::Critical,
            shown.title, shown.text, QMessageBox::Ok);
        box.setInformativeText(shown.detail);
        box.exec();
    }
    return result.ok ? 0 : 1;
}
