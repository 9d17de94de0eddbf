// The two ways of running the service: under the service manager (no argument), or as a
// regular application ("-e"). Both serve the control socket and take SIGTERM as stop.
#include "service/host/qt_service_base.h"

#include "platform/control_socket.h"
#include "platform/run_directory.h"
#include "platform/service_notify.h"
#include "service/host/handler_thread.h"
#include "service/host/qt_service_controller_handler.h"
#include "service/host/qt_service_starter.h"
#include "service/host/service_control_record.h"
#include "service/host/stop_signal_watcher.h"

#include <QCoreApplication>
#include <QTimer>
#include <memory>

namespace {

constexpr int HandlerThreadEndMs = 2000;

} // namespace

int QtServiceBase::runAsService()
{
    // Only systemd's start gives the process a manager to report to; from a terminal the
    // start fails as a service started outside the manager does.
    if (!startedByServiceManager())
        return -4;
    return runWithControls(m_arguments, true);
}

int QtServiceBase::runAsApplication(const QStringList &arguments)
{
    m_eventLog.setShownOnTerminal(true);
    return runWithControls(arguments, false);
}

int QtServiceBase::runWithControls(const QStringList &arguments, bool underManager)
{
    m_applicationArgumentBytes.clear();
    m_applicationArgv.clear();
    for (const QString &argument : arguments)
        m_applicationArgumentBytes.push_back(argument.toLocal8Bit());
    for (QByteArray &bytes : m_applicationArgumentBytes)
        m_applicationArgv.push_back(bytes.data());
    m_applicationArgc = static_cast<int>(m_applicationArgv.size());
    m_applicationArgv.push_back(nullptr);
    createApplication(m_applicationArgc, m_applicationArgv.data());
    if (!QCoreApplication::instance())
        return underManager ? -4 : -1;

    auto listener = std::make_unique<ControlSocketListener>();
    QString error;
    if (!prepareRunDirectory(error) || !listener->open(controlSocketPath(), error)) {
        if (underManager) {
            logMessage(QStringLiteral("The Service failed to start [%1]").arg(error), Error);
            destroyApplication();
            return -4;
        }
        logMessage(QStringLiteral("The control socket could not be opened: %1").arg(error), Warning);
        listener.reset();
    }

    ServiceControlRecord record;
    int exitCode = 0;
    {
        QtServiceControllerHandler handler(*this, record, underManager);
        StopSignalWatcher stopSignals;
        QObject::connect(
            &stopSignals, &StopSignalWatcher::stopRequested, &handler, [&handler] { handler.handleControl(1); });
        // Made on the heap: a thread that does not end in time is left behind, never destroyed running.
        auto *handlerThread = new HandlerThread(*this, record, handler, listener.get(), underManager);
        QtServiceStarter starter(handler);
        if (!underManager)
            QTimer::singleShot(0, &starter, &QtServiceStarter::slotStart);
        handlerThread->start();

        exitCode = executeApplication();

        setServiceState(Stopped);
        {
            std::lock_guard<std::mutex> lock(record.mutex);
            record.closed = true;
        }
        record.handled.notify_all();
        if (listener)
            listener->wake();
        // The thread ends within its read time-out of a controller that sends nothing.
        if (handlerThread->wait(HandlerThreadEndMs) && handlerThread->hasEnded()) {
            delete handlerThread;
            if (listener)
                listener->close();
        } else {
            listener.release();
        }
    }
    destroyApplication();
    return exitCode;
}
