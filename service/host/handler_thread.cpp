/*
 * Serves controls off the main thread: it may first post the startup control, then accepts
 * controllers one at a time, reads a code with a one-second time-out, sets the pending state and
 * posts handled codes to the main thread's handler. Each post blocks on the shared
 * ServiceControlRecord until the handler's count reaches its ticket or the record is closed, and
 * every controller is then answered with the current state.
 */
#include "service/host/handler_thread.h"

#include "platform/control_socket.h"
#include "service/host/qt_service_base.h"
#include "service/host/qt_service_controller_handler.h"
#include "service/host/service_control_record.h"

#include <QCoreApplication>

namespace {

constexpr int ControlReadTimeoutMs = 1000;

// The state the service passes through while `control` is handled; 0 when it stays.
int pendingStateOf(int control)
{
    switch (control) {
    case 1:
    case 5:
        return QtServiceBase::StopPending;
    case 2:
        return QtServiceBase::PausePending;
    case 3:
        return QtServiceBase::ContinuePending;
    default:
        return 0;
    }
}

bool isHandledControl(int control)
{
    // Accepted codes are stop 1, pause 2, continue 3, shutdown 5 and user codes 128 to 255;
    // anything else is only answered.
    return (control >= 1 && control <= 3) || control == 5 || (control >= 128 && control <= 255);
}

} // namespace

HandlerThread::HandlerThread(QtServiceBase &service, ServiceControlRecord &record, QtServiceControllerHandler &handler,
    ControlSocketListener *listener, bool postsStartup)
    : m_service(service)
    , m_record(record)
    , m_handler(handler)
    , m_listener(listener)
    , m_postsStartup(postsStartup)
{
}

void HandlerThread::postAndWait(int control)
{
    std::unique_lock<std::mutex> lock(m_record.mutex);
    // Once the record is closed no event loop would handle the event, so nothing is posted.
    if (m_record.closed)
        return;
    // Tickets pair posts with completions: after two earlier posts this ticket is 3 and the wait
    // ends when handledControls reaches 3.
    const unsigned long long ticket = ++m_record.postedControls;
    QCoreApplication::postEvent(&m_handler, new QtServiceControlEvent(control));
    m_record.handled.wait(lock, [&] { return m_record.closed || m_record.handledControls >= ticket; });
}

void HandlerThread::run()
{
    serve();
    m_ended.store(true, std::memory_order_release);
}

void HandlerThread::serve()
{
    if (m_postsStartup)
        postAndWait(256);
    if (!m_listener)
        return;
    for (;;) {
        const int controller = m_listener->acceptController();
        // A negative result means the listener was closed or woken, which ends the thread.
        if (controller < 0)
            return;
        const int control = readControlCode(controller, ControlReadTimeoutMs);
        // While a stop is pending, further controls are not posted but still get the state as
        // answer.
        if (isHandledControl(control) && m_service.serviceState() != QtServiceBase::StopPending) {
            if (const int pending = pendingStateOf(control))
                m_service.setServiceState(pending);
            postAndWait(control);
        }
        // Interrogate (4) and unknown codes only answer the state.
        answerControl(controller, m_service.serviceState());
    }
}
