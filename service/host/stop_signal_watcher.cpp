/*
 * Relays stop signals to the main thread: the handlers installed at construction report through a
 * descriptor that a socket notifier watches, and each signal read from it is emitted as
 * stopRequested.
 */
#include "service/host/stop_signal_watcher.h"

#include "platform/stop_signals.h"

#include <QSocketNotifier>

StopSignalWatcher::StopSignalWatcher(QObject *parent)
    : QObject(parent)
    , m_descriptor(installStopSignalHandlers())
{
    if (m_descriptor < 0)
        return;
    m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignalWatcher::readSignal);
}

StopSignalWatcher::~StopSignalWatcher()
{
    delete m_notifier;
    removeStopSignalHandlers();
}

void StopSignalWatcher::readSignal()
{
    // A zero from readStopSignal emits nothing.
    if (const int signalNumber = readStopSignal(m_descriptor))
        emit stopRequested(signalNumber);
}
