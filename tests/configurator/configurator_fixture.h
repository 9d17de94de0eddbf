// Shared by the configurator tests: the service's redirected directories put into this
// process, waiting for a window's signals, screenshots, and the hive's values.
#pragma once

#include "configurator/configurator_message.h"
#include "platform/control_socket.h"
#include "platform/service_manager.h"
#include "support/scoped_variable.h"
#include "support/service_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>
#include <QWidget>
#include <memory>
#include <ostream>
#include <vector>

// Puts the variables of `service` (TARNWATCH_*, XDG_CONFIG_HOME) into this process, so that
// the configurator and every program it starts use the service's temporary directories.
class ServiceVariables {
public:
    explicit ServiceVariables(const ServiceProcess &service)
    {
        const QProcessEnvironment environment = service.environment();
        for (const QString &name : environment.keys())
            if (name.startsWith(QStringLiteral("TARNWATCH_")) || name == QStringLiteral("XDG_CONFIG_HOME"))
                set(name, environment.value(name).toLocal8Bit());
    }
    void set(const QString &name, const QByteArray &value)
    {
        m_names.push_back(name.toLocal8Bit());
        m_variables.push_back(std::make_unique<ScopedVariable>(m_names.back().constData(), value));
    }

private:
    std::vector<QByteArray> m_names;
    std::vector<std::unique_ptr<ScopedVariable>> m_variables;
};

// Waits for the spy's signal, processing events; true when it came.
inline bool waitForSignal(QSignalSpy &spy, int timeoutMs = 30000)
{
    return !spy.isEmpty() || spy.wait(timeoutMs);
}

inline void saveScreenshot(QWidget &widget, const QString &name)
{
    QDir().mkpath(QStringLiteral(TARNWATCH_SCREENSHOT_DIR));
    widget.grab().save(QStringLiteral(TARNWATCH_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

// Replaces the machine hive with `text` under the service's key.
void writeServiceHive(const ServiceProcess &service, const QString &valueLines);
// A 32-bit value of the service's key, or -1 when it is missing.
qint64 serviceHiveDword(const QString &name);

// Processes events until `condition` holds; false when `timeoutMs` passed first.
template <typename Condition> bool waitUntil(Condition condition, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}

// Messages in test failures: kind, title, text and detail.
inline void PrintTo(const ConfiguratorMessage &message, std::ostream *out)
{
    *out << "{" << message.kind << ", \"" << message.title.toStdString() << "\", \"" << message.text.toStdString()
         << "\", \"" << message.detail.toStdString() << "\"}";
}

// True while a service program runs with this process's run directory: a service the
// configurator started for this test, told apart from services of other tests by its variables.
bool serviceOfTestRuns();

// The configurator's running check for this test: the control socket answers, or a service
// process of this test still runs (it writes its values after its socket has gone quiet).
inline bool serviceOfTestRunning()
{
    return serviceAnswersControl() || serviceOfTestRuns();
}

// Stops a service the configurator started for this test, whatever the test's outcome, and
// waits until its process has ended.
struct StopServiceOfTest {
    ~StopServiceOfTest()
    {
        QString error;
        if (serviceAnswersControl())
            sendServiceStop(error);
        waitUntil([] { return !serviceOfTestRuns(); });
    }
};
