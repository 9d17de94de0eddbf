// A GSTATD or GSTATR reply written to its client in pieces, no faster than the client takes them.
#pragma once

#include "service/alerts/temperature_log.h"
#include "service/protocol/scrambled_line_writer.h"

#include <QByteArray>
#include <QObject>
#include <functional>

class QIODevice;

class HistoryReplyStream : public QObject {
    Q_OBJECT
public:
    // prefix: "STATD]![" or "STATR]![". The log is counted now; nothing is written before start(). The stream is a
    // child of the device and ends with it.
    HistoryReplyStream(QIODevice *device, const QString &prefix, const QString &logPath, const QDateTime &start,
        const QDateTime &end, int step);

    // Writes as much as the device takes now; the rest follows as the device drains.
    void start();
    bool isFinished() const { return m_finished; }

    // No more of the log is read while this much output waits in the device (1 MiB unless set).
    void setHighWater(std::function<qint64()> bytes) { m_highWater = std::move(bytes); }

signals:
    // The whole line has been handed to the device, or the device was aborted because the log was cut short
    // under the reply.
    void finished();

private:
    void pump();
    void flushDevice();
    void abortDevice();

    QIODevice *m_device;
    QByteArray m_prefix;
    TemperatureHistoryReader m_reader;
    ScrambledLineWriter m_writer;
    std::function<qint64()> m_highWater = [] { return qint64(1) << 20; };
    QByteArray m_out; // the header, until the first block follows it
    bool m_started = false;
    bool m_pumping = false;
    bool m_finished = false;
};
