/*
 * Implements control from another process: each control is one round trip over the control socket
 * through sendControlCode, which yields the answered state or a negative value on failure.
 * Installation state, install and removal are delegated to the service-unit functions. stop()
 * follows its stop control with interrogations until the service reports Stopped or its socket is
 * gone.
 */
#include "service/host/qt_service_controller.h"

#include "platform/control_socket.h"
#include "platform/service_unit.h"
#include "service/host/qt_service_base.h"

#include <QThread>
#include <cstdio>

namespace {

// These match the codes the service's handler thread accepts; user codes are offset from 128.
constexpr int ControlStop = 1;
constexpr int ControlPause = 2;
constexpr int ControlContinue = 3;
constexpr int ControlInterrogate = 4;
constexpr int FirstUserControl = 128;

// An account the service manager knows by a domain prefix ("host\\name", ".\\name") is the
// local name after the last backslash; the local system account is root.
QString localAccountName(const QString &account)
{
    // lastIndexOf gives -1 without a backslash, so mid(0) keeps the whole name; "host\\svc"
    // becomes "svc" and ".\\LocalSystem" becomes empty, meaning root.
    const QString name = account.mid(account.lastIndexOf(QLatin1Char('\\')) + 1);
    if (name.compare(QLatin1String("LocalSystem"), Qt::CaseInsensitive) == 0 || name == QLatin1String("root"))
        return QString();
    return name;
}

} // namespace

QtServiceController::QtServiceController(const QString &name)
    : m_name(name)
{
}

bool QtServiceController::isInstalled() const
{
    // The answer does not depend on m_name.
    return serviceUnitInstalled();
}

int QtServiceController::sendControl(int control)
{
    m_lastError.clear();
    return sendControlCode(controlSocketPath(), control, m_lastError);
}

bool QtServiceController::isRunning() const
{
    QString error;
    const int state = sendControlCode(controlSocketPath(), ControlInterrogate, error);
    // A failed round trip (negative) and a zero answer both count as not running.
    return state > 0 && state != QtServiceBase::Stopped;
}

bool QtServiceController::stop()
{
    int state = sendControl(ControlStop);
    if (state < 0) {
        std::fprintf(stderr, "stopping: %s\n", qPrintable(m_lastError));
        return false;
    }
    // At most ten interrogations 200 ms apart, so about two seconds after the stop control.
    for (int attempt = 0; attempt < 10 && state != QtServiceBase::Stopped; ++attempt) {
        QThread::msleep(200);
        QString error;
        state = sendControlCode(controlSocketPath(), ControlInterrogate, error);
        if (state < 0)
            state = QtServiceBase::Stopped; // the socket has gone with the process
    }
    if (state != QtServiceBase::Stopped)
        m_lastError = QStringLiteral("The service did not stop in time.");
    return state == QtServiceBase::Stopped;
}

bool QtServiceController::pause()
{
    return sendControl(ControlPause) >= 0;
}

bool QtServiceController::resume()
{
    return sendControl(ControlContinue) >= 0;
}

bool QtServiceController::sendCommand(int code)
{
    // For example code 5 is sent as control 133, while code 128 is refused before anything is
    // sent.
    if (code < 0 || code >= FirstUserControl || !isInstalled() || !isRunning())
        return false;
    return sendControl(FirstUserControl + code) >= 0;
}

bool QtServiceController::uninstall()
{
    return removeServiceUnit(m_lastError);
}

bool QtServiceController::install(
    const QString &path, const QString &account, const QString &, const QString &description)
{
    ServiceUnitSettings settings;
    settings.description = description;
    settings.executable = path;
    settings.account = localAccountName(account);
    QString error;
    // The install error text is discarded here, unlike uninstall, which keeps its error in
    // m_lastError.
    return installServiceUnit(settings, error);
}

QString QtServiceController::runningProgramPath()
{
    return runningExecutablePath();
}
