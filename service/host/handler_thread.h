// The service host's control thread: serves the control socket, posts each control to the main
// thread, waits until it has been handled and answers the resulting state.
#pragma once

#include <QThread>
#include <atomic>

class ControlSocketListener;
class QtServiceBase;
class QtServiceControllerHandler;
struct ServiceControlRecord;

class HandlerThread : public QThread {
    Q_OBJECT
public:
    // `postsStartup`: the startup control is posted before the first controller is served.
    HandlerThread(QtServiceBase &service, ServiceControlRecord &record, QtServiceControllerHandler &handler,
        ControlSocketListener *listener, bool postsStartup);
    // True once run() is done with everything it touches; after a successful wait() it orders
    // the caller's next steps (closing the listener, the deletion) after the thread's work, in
    // a way thread checkers see.
    bool hasEnded() const { return m_ended.load(std::memory_order_acquire); }

protected:
    void run() override;

private:
    // Posts `control` and waits until the main thread has handled it or its loop has ended.
    void postAndWait(int control);
    // Serves the control socket until it is closed or woken.
    void serve();

    QtServiceBase &m_service;
    ServiceControlRecord &m_record;
    QtServiceControllerHandler &m_handler;
    ControlSocketListener *m_listener;
    bool m_postsStartup;
    std::atomic_bool m_ended { false };
};
