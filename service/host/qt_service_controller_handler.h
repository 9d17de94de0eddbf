// Lives on the main thread and carries out each control the handler thread posts, then wakes
// the waiting handler thread.
#pragma once

#include <QEvent>
#include <QObject>

class QtServiceBase;
struct ServiceControlRecord;

// The event of a control: type 1000 + control code.
class QtServiceControlEvent : public QEvent {
public:
    explicit QtServiceControlEvent(int control)
        : QEvent(static_cast<QEvent::Type>(ControlEventBase + control))
    {
    }
    static constexpr int ControlEventBase = 1000;
};

class QtServiceControllerHandler : public QObject {
    Q_OBJECT
public:
    // `reportsToManager`: each state change is also sent to the service manager.
    QtServiceControllerHandler(QtServiceBase &service, ServiceControlRecord &record, bool reportsToManager);

    // Carries out `control` on the calling (main) thread: stop 1, shutdown 5, pause 2,
    // continue 3, startup 256, user codes 128 to 255.
    void handleControl(int control);

protected:
    void customEvent(QEvent *event) override;

private:
    void report(const char *text);

    QtServiceBase &m_service;
    ServiceControlRecord &m_record;
    bool m_reportsToManager;
    bool m_stopping = false;
};
