// Starts the first polls of many hosts a few at a time, so that their exchanges (and the polls
// that follow each of them a poll interval later) do not all fall into one turn of the event loop.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

class SMART_Tcp_Timer;

class PollStarter : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultBatch = 8;
    static constexpr int DefaultTickMs = 20;

    explicit PollStarter(QObject *parent = nullptr);

    // Starts a poll exchange (`getSMART_Info`) of `batch` clients now and of the next `batch`
    // every `tickMs`, replacing any start still in progress. Clients destroyed meanwhile are skipped.
    void start(const QVector<SMART_Tcp_Timer *> &clients, int batch = DefaultBatch, int tickMs = DefaultTickMs);
    void cancel();
    bool isRunning() const { return !m_pending.isEmpty(); }

signals:
    void finished();

private:
    void startBatch();

    QVector<QPointer<SMART_Tcp_Timer>> m_pending;
    QTimer m_timer;
    int m_batch = DefaultBatch;
};
