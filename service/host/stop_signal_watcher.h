// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so that no Qt call ever runs
// inside a signal handler.
#pragma once

#include <QObject>

class QSocketNotifier;

class StopSignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit StopSignalWatcher(QObject *parent = nullptr);
    ~StopSignalWatcher() override;
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void stopRequested(int signalNumber);

private:
    void readSignal();
    QSocketNotifier *m_notifier = nullptr;
    int m_descriptor = -1;
};
