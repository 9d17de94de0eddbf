// Starts the service from the event loop once it runs, for a service run as a regular
// application.
#pragma once

#include <QObject>

class QtServiceControllerHandler;

class QtServiceStarter : public QObject {
    Q_OBJECT
public:
    explicit QtServiceStarter(QtServiceControllerHandler &handler, QObject *parent = nullptr);

public slots:
    void slotStart();

private:
    QtServiceControllerHandler &m_handler;
};
