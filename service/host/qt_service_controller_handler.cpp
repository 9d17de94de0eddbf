/*
 * Carries out controls on the main thread: customEvent turns the event type back into a control
 * code, and handleControl moves the service through its pending and final states around the
 * matching virtual call, sending status lines to the service manager when reporting is on.
 * Afterwards the record's handled counter is raised under its mutex and all waiting threads are
 * woken.
 */
#include "service/host/qt_service_controller_handler.h"

#include "platform/service_notify.h"
#include "service/host/qt_service_base.h"
#include "service/host/service_control_record.h"

#include <QCoreApplication>

QtServiceControllerHandler::QtServiceControllerHandler(
    QtServiceBase &service, ServiceControlRecord &record, bool reportsToManager)
    : m_service(service)
    , m_record(record)
    , m_reportsToManager(reportsToManager)
{
}

void QtServiceControllerHandler::report(const char *text)
{
    if (m_reportsToManager)
        notifyServiceManager(QString::fromLatin1(text));
}

void QtServiceControllerHandler::handleControl(int control)
{
    switch (control) {
    case 1: // stop
    case 5: // shutdown
        if (m_stopping)
            break; // a second stop (a signal and a control) while the first is under way
        m_stopping = true;
        m_service.setServiceState(QtServiceBase::StopPending);
        report("STOPPING=1");
        m_service.stop();
        // Quitting ends the event loop that executeApplication runs, after which runWithControls
        // closes the record.
        QCoreApplication::quit();
        break;
    case 2: // pause
        m_service.setServiceState(QtServiceBase::PausePending);
        m_service.pause();
        m_service.setServiceState(QtServiceBase::Paused);
        report("STATUS=Paused");
        break;
    case 3: // continue
        m_service.setServiceState(QtServiceBase::ContinuePending);
        m_service.resume();
        m_service.setServiceState(QtServiceBase::Running);
        report("STATUS=Running");
        break;
    case 256: // startup
        m_service.setServiceState(QtServiceBase::StartPending);
        m_service.start();
        m_service.setServiceState(QtServiceBase::Running);
        report("READY=1\nSTATUS=Running");
        break;
    default:
        // Codes 128 to 255 reach processCommand as 0 to 127; other codes, such as interrogate 4,
        // do nothing.
        if (control >= 128 && control <= 255)
            m_service.processCommand(control - 128);
    }
}

void QtServiceControllerHandler::customEvent(QEvent *event)
{
    const int type = static_cast<int>(event->type());
    // Events below 1000 are not controls and are not counted, so no waiter is woken for them.
    if (type < QtServiceControlEvent::ControlEventBase)
        return;
    handleControl(type - QtServiceControlEvent::ControlEventBase);
    {
        std::lock_guard<std::mutex> lock(m_record.mutex);
        // Every control event is counted, including codes handleControl ignores, so the poster's
        // ticket is reached.
        ++m_record.handledControls;
    }
    // Waiters are notified after the lock is released, and they recheck the count under the mutex.
    m_record.handled.notify_all();
}
