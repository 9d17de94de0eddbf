// Streams a history reply: one block of records is read, scrambled and written whenever the client has taken the last.
#include "service/protocol/history_reply_stream.h"

#include <QAbstractSocket>
#include <QLocalSocket>

namespace {
// Blocks written in one pass of the event loop before other clients get their turn.
constexpr int BlocksPerPass = 8;
} // namespace

HistoryReplyStream::HistoryReplyStream(QIODevice *device, const QString &prefix, const QString &logPath,
    const QDateTime &start, const QDateTime &end, int step)
    : QObject(device)
    , m_device(device)
    , m_prefix(prefix.toUtf8())
    , m_reader(logPath, start, end)
    , m_writer(m_prefix.size() + m_reader.recordBytes() + m_reader.highCodeBytes(), step)
{
    connect(device, &QIODevice::bytesWritten, this, &HistoryReplyStream::pump);
}

void HistoryReplyStream::start()
{
    if (m_started)
        return;
    m_started = true;
    m_writer.begin(m_out);
    m_writer.appendUtf8(m_prefix.constData(), m_prefix.size(), m_out);
    pump();
}

void HistoryReplyStream::pump()
{
    // Writing may report bytesWritten at once, which calls back in here.
    if (!m_started || m_pumping || m_finished)
        return;
    m_pumping = true;
    // The buffers live for one pass only: a client that reads slowly holds nothing but its socket's output.
    // Reserved room survives resize(0), so the blocks of one pass reuse it.
    QByteArray records;
    records.reserve(256 << 10);
    if (m_out.capacity() < (2 << 20))
        m_out.reserve(2 << 20);
    const qint64 highWater = m_highWater();
    for (int block = 0; !m_finished && m_device->bytesToWrite() < highWater; ++block) {
        if (block == BlocksPerPass) {
            QMetaObject::invokeMethod(this, &HistoryReplyStream::pump, Qt::QueuedConnection);
            break;
        }
        records.resize(0);
        if (m_reader.readNext(records)) {
            m_writer.appendLatin1(records.constData(), records.size(), m_out);
            // The end goes out with the last block: a small write of its own could wait for the client's
            // delayed acknowledgement.
            if (m_reader.deliveredBytes() == m_reader.recordBytes()) {
                m_writer.finish(m_out);
                m_finished = true;
            }
        } else if (m_reader.deliveredBytes() < m_reader.recordBytes()) {
            // The log shrank under the reply: the announced length cannot be met, so the line is not ended.
            m_finished = true;
            abortDevice();
            emit finished();
            break;
        } else {
            m_writer.finish(m_out);
            m_finished = true;
        }
        m_device->write(m_out);
        m_out.resize(0);
        flushDevice();
        if (m_finished)
            emit finished();
    }
    if (m_out.isEmpty())
        m_out = QByteArray();
    m_reader.releaseBuffer();
    m_pumping = false;
}

void HistoryReplyStream::flushDevice()
{
    // Handed to the system now rather than on the next pass of the event loop.
    if (auto *socket = qobject_cast<QAbstractSocket *>(m_device))
        socket->flush();
    else if (auto *local = qobject_cast<QLocalSocket *>(m_device))
        local->flush();
}

void HistoryReplyStream::abortDevice()
{
    if (auto *socket = qobject_cast<QAbstractSocket *>(m_device))
        socket->abort();
    else if (auto *local = qobject_cast<QLocalSocket *>(m_device))
        local->abort();
    else
        m_device->close();
}
