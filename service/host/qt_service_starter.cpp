/*
 * Hands a start control to the controller handler when the slot runs on the event loop.
 */
#include "service/host/qt_service_starter.h"

#include "service/host/qt_service_controller_handler.h"

QtServiceStarter::QtServiceStarter(QtServiceControllerHandler &handler, QObject *parent)
    : QObject(parent)
    , m_handler(handler)
{
}

void QtServiceStarter::slotStart()
{
    m_handler.handleControl(256);
}
