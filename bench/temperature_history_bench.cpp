// Times GSTATD over five years of ten drives, in this process and from the running service, against cat of the log.
#include "common/date_time12.h"
#include "common/scramble.h"
#include "service/alerts/temperature_log.h"
#include "service/protocol/scrambled_line_writer.h"
#include "service/protocol/wire_format.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>

namespace {

// Together these set the log's size, one record per drive every IntervalSeconds for Years years,
// and Rounds is bestOf's default count; the TCP and plain-transfer timings use 3 instead.
constexpr int Drives = 10;
constexpr int Years = 5;
constexpr int IntervalSeconds = 180; // the default S.M.A.R.T. poll interval
constexpr int Rounds = 7;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// One record per drive and health check, written in one go (appending record by record would take minutes).
QDateTime writeLog(const QString &path)
{
    const QDate firstDay(2019, 1, 1);
    // Counts checks over the real span, leap days included: 1826 days give 1826 × 86400 / 180 =
    // 876480 checks, each written once per drive.
    const qint64 checks = qint64(firstDay.daysTo(firstDay.addYears(Years))) * 86400 / IntervalSeconds;
    QByteArray log;
    // The whole log is reserved up front, so the buffer of many records is not reallocated as it
    // grows.
    log.reserve(int(checks * Drives * TemperatureRecordSize));
    char record[TemperatureRecordSize];
    QDateTime last;
    for (qint64 check = 0; check < checks; ++check) {
        const qint64 seconds = check * IntervalSeconds;
        // Wall-clock fields only: the records carry no time zone.
        last = QDateTime(firstDay.addDays(seconds / 86400), QTime(0, 0).addSecs(int(seconds % 86400)), Qt::UTC);
        for (int drive = 0; drive < Drives; ++drive) {
            // Temperatures cycle through 30 to 54, each drive offset by 7 checks, so the drives
            // differ at any one moment.
            encodeTemperatureRecord(last, drive, 30 + int((check + drive * 7) % 25), record);
            log.append(record, TemperatureRecordSize);
        }
    }
    QFile file(path);
    // An invalid QDateTime signals failure, which main checks; otherwise the time of the last
    // check is returned, which anchors the last-30-days query.
    if (!file.open(QIODevice::WriteOnly) || file.write(log) != log.size())
        return {};
    return last;
}

// The best of several rounds in milliseconds: the file stays in the page cache throughout.
double bestOf(const std::function<void()> &work, int rounds = Rounds)
{
    // Keeps the minimum, not the mean, so one-off stalls do not count; each call of work is timed
    // on its own.
    double best = 1e18;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// What the service does for one reply, into a sink that drops each block once written: count, read, scramble.
qint64 streamedReply(const QString &logPath, const QStringList &fields)
{
    // fields[1] and fields[2] are the range bounds in the twelve-digit form parseDateTime12 reads;
    // the command in fields[0] plays no part here.
    TemperatureHistoryReader reader(logPath, parseDateTime12(fields.at(1)), parseDateTime12(fields.at(2)));
    const QByteArray prefix = QByteArrayLiteral("STATD]![");
    // The writer's first argument is the prefix length plus the byte counts the reader reports for
    // the range, known before any record is read.
    ScrambledLineWriter writer(prefix.size() + reader.recordBytes() + reader.highCodeBytes(), drawScrambleStep());
    QByteArray block;
    QByteArray records;
    block.reserve(2 << 20); // reserved room survives resize(0), as in the service
    records.reserve(256 << 10);
    qint64 written = 0;
    writer.begin(block);
    writer.appendUtf8(prefix.constData(), prefix.size(), block);
    // Each chunk of records is scrambled into block, counted and dropped, so memory stays near the
    // reserved sizes whatever the range; written totals what a socket would have carried.
    while (reader.readNext(records)) {
        writer.appendLatin1(records.constData(), records.size(), block);
        written += block.size();
        block.resize(0);
        records.resize(0);
    }
    writer.finish(block);
    // finish may still append to block, so its remaining size is added.
    return written + block.size();
}

// A KiB figure of the process's status file ("VmRSS", "VmHWM").
qint64 statusKib(qint64 pid, const char *key)
{
    // 0 when the process is gone or the key is missing. The key is matched with its colon, as in
    // "VmRSS:", and the first number after it is returned.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// The service beside this program, on a free port, in its own directories, on a machine without drives.
class Service {
public:
    bool start(const QString &root)
    {
        // Listening on port 0 makes the system pick a free port, which is released again for the
        // service to take.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        QDir(root).mkpath(QStringLiteral("etc"));
        QDir(root).mkpath(QStringLiteral("run"));
        QDir(root).mkpath(QStringLiteral("config"));
        QFile hive(root + QStringLiteral("/etc/registry.reg"));
        QFile machine(root + QStringLiteral("/machine.json"));
        if (!hive.open(QIODevice::WriteOnly) || !machine.open(QIODevice::WriteOnly))
            return false;
        // The same hive layout as the poll-exchange benchmark: the port as an eight-digit
        // hexadecimal dword, 8080 becoming 00001f90.
        hive.write(QStringLiteral("[System\\CurrentControlSet\\Services\\Orvex Disk Monitor Service]\n"
                                  "\"Port\"=dword:%1\n")
                       .arg(port, 8, 16, QLatin1Char('0'))
                       .toLatin1());
        machine.write("{\"drives\": [], \"volumes\": []}\n");
        hive.close();
        machine.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARNWATCH_HOME"), root + QStringLiteral("/"));
        environment.insert(QStringLiteral("TARNWATCH_ETC"), root + QStringLiteral("/etc/"));
        environment.insert(QStringLiteral("TARNWATCH_RUN"), root + QStringLiteral("/run"));
        environment.insert(QStringLiteral("TARNWATCH_LOCAL_CHANNEL"), root + QStringLiteral("/run/local"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        environment.insert(QStringLiteral("TARNWATCH_DEVICES"), root + QStringLiteral("/machine.json"));
        process.setProcessEnvironment(environment);
        // Only standard error is forwarded to this console.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(
            QCoreApplication::applicationDirPath() + QStringLiteral("/TarnwatchService"), { QStringLiteral("-e") });
        if (!process.waitForStarted(5000))
            return false;
        // Up to 150 attempts, each at most a 200 ms connect, a 2 s wait for the greeting and a 100
        // ms pause; the service counts as ready only once its unscrambled greeting starts with
        // VER.
        for (int attempt = 0; attempt < 150; ++attempt) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(200) && socket.waitForReadyRead(2000)
                && unscrambleText(QString::fromLatin1(socket.readLine().trimmed())).startsWith(QLatin1String("VER")))
                return true;
            QThread::msleep(100);
        }
        return false;
    }
    ~Service()
    {
        // terminate sends SIGTERM; a process still running after 10 s is killed.
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
    }

    QProcess process;
    quint16 port = 0;
};

// Sends the request over a fresh connection and reads the reply line to its end without keeping it; the line's
// length in bytes (CR LF included), or -1 when it did not come whole.
qint64 fetchReply(quint16 port, const QStringList &fields)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return -1;
    // The greeting line must arrive whole and is discarded before the request is sent.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(5000))
            return -1;
    socket.readLine(); // greeting
    socket.write(scrambleText(fields.join(FieldSeparator)).toLatin1() + '\n');
    // One static 1 MiB buffer shared by every call; the reply's contents are thrown away.
    static char sink[1 << 20];
    qint64 received = 0;
    qint64 expected = -1;
    char header[8];
    // The first 8 bytes, gathered across reads if they arrive split, are read as a hexadecimal
    // number, and 2 is added for CR LF. Example: a header of 00000100 means 256 + 2 = 258 bytes in
    // all.
    while (expected < 0 || received < expected) {
        // Waits at most 30 s between chunks; a stall or a closed connection returns -1.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(30000))
            return -1;
        const qint64 got = socket.read(sink, sizeof sink);
        if (got <= 0)
            return -1;
        if (received < 8)
            std::copy(sink, sink + std::min<qint64>(got, 8 - received), header + received);
        received += got;
        if (expected < 0 && received >= 8)
            expected = QByteArray(header, 8).toLongLong(nullptr, 16) + 2;
    }
    return received;
}

// Sends `bytes` from memory to the first client, with no work per byte.
class PlainSender : public QThread {
public:
    explicit PlainSender(qint64 bytes)
        : m_bytes(bytes)
    {
    }
    std::atomic<int> port { 0 };

protected:
    void run() override
    {
        // Listens on a system-chosen loopback port and publishes it through the atomic port, which
        // the receiving side polls until it is non-zero.
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0))
            return;
        port = server.serverPort();
        if (!server.waitForNewConnection(10000))
            return;
        QTcpSocket *socket = server.nextPendingConnection();
        const QByteArray block(1 << 20, 'a');
        for (qint64 sent = 0; sent < m_bytes; sent += block.size()) {
            // The last write is trimmed so that exactly m_bytes are sent.
            socket->write(block.constData(), qMin<qint64>(block.size(), m_bytes - sent));
            // Keeps at most about 4 MiB queued in the socket, waiting for it to drain, so memory
            // stays bounded for large transfers.
            while (socket->bytesToWrite() > (4 << 20))
                socket->waitForBytesWritten(10000);
        }
        // Flushes what is left, then waits for the client to close, so the thread ends only after
        // the receiver has read everything.
        while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(10000)) { }
        socket->waitForDisconnected(10000);
    }

private:
    qint64 m_bytes;
};

// The same number of bytes through a loopback connection from memory: what the wire alone costs.
double plainTransfer(qint64 bytes)
{
    return bestOf(
        [bytes] {
            // A fresh sender thread for each round, so each timing includes thread start,
            // listening and connecting, as fetchReply includes a new connection.
            PlainSender sender(bytes);
            sender.start();
            while (sender.port == 0)
                QThread::usleep(100);
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(sender.port.load()));
            socket.waitForConnected(5000);
            static char sink[1 << 20];
            for (qint64 received = 0; received < bytes;) {
                // A 10 s silence ends the loop early, so the round still yields a time.
                if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(10000))
                    break;
                received += socket.read(sink, sizeof sink);
            }
            socket.disconnectFromHost();
            sender.wait();
        },
        3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir directory;
    if (!directory.isValid())
        return 1;
    // The log lies in the same directory that temperatureHistory reads and that the service is
    // given as its home, so all three see the same file.
    const QString serviceDirectory = directory.path() + QLatin1Char('/');
    const QString logPath = serviceDirectory + TemperatureLogName;
    const QDateTime last = writeLog(logPath);
    if (!last.isValid())
        return 1;
    const qint64 size = QFileInfo(logPath).size();
    out() << "log: " << size << " bytes, " << size / TemperatureRecordSize << " records (" << Drives << " drives, "
          << Years << " years, every " << IntervalSeconds << " s)\n";

    const QString catCommand = QStringLiteral("cat '%1' > /dev/null").arg(logPath);
    const QByteArray catLine = catCommand.toLocal8Bit();
    // cat runs through the shell, so its time includes starting a shell and cat; a nonzero status
    // aborts the program.
    const double cat = bestOf([&] {
        if (std::system(catLine.constData()) != 0)
            std::abort();
    });
    out() << QStringLiteral("cat file > /dev/null                 %1 ms\n").arg(cat, 8, 'f', 2);

    const QString lastText = formatDateTime12(last);
    struct Query {
        const char *what;
        QStringList fields;
    };
    // Bounds are in the twelve-digit form formatDateTime12 writes; the last-30-days query ends at
    // the time of the final check.
    const Query queries[] = {
        { "GSTATD whole range", { "GSTATD", "000101000000", "991231235959" } },
        { "GSTATD last 30 days", { "GSTATD", formatDateTime12(last.addDays(-30)), lastText } },
        { "GSTATR one day in year 2", { "GSTATR", "200615000000", "200615235959" } },
    };

    out() << "\nIn this process (the service's work for one reply, without the socket):\n";
    for (const Query &query : queries) {
        qint64 replyBytes = 0;
        // The byte count printed is the one from the last round.
        const double streamed = bestOf([&] { replyBytes = streamedReply(logPath, query.fields); });
        out() << QStringLiteral("%1 %2 bytes on the wire\n").arg(QString::fromLatin1(query.what), -36).arg(replyBytes);
        out() << QStringLiteral("    streamed reply  %1 ms = %2x cat\n")
                     .arg(streamed, 8, 'f', 2)
                     .arg(streamed / cat, 0, 'f', 2);
    }
    // The former way, once: the whole history as text, then the whole scrambled line.
    QElapsedTimer wholeTimer;
    wholeTimer.start();
    {
        QString history;
        // Builds the whole history as one string and then the scrambled line, timed once; an empty
        // line ends the program with status 1.
        temperatureHistory(serviceDirectory, queries[0].fields, history);
        const QByteArray line = prepareReply(QStringLiteral("STATD]![") + history);
        if (line.isEmpty())
            return 1;
    }
    const double whole = wholeTimer.nsecsElapsed() / 1e6;
    out() << QStringLiteral("GSTATD whole range, built whole     %1 ms = %2x cat (one round)\n")
                 .arg(whole, 8, 'f', 2)
                 .arg(whole / cat, 0, 'f', 2);

    out() << "\nFrom the service over TCP (request sent to last byte read):\n";
    Service service;
    if (!service.start(directory.path())) {
        out() << "the service did not start\n";
        return 1;
    }
    // Memory is read after start-up and before any query; VmHWM is the peak resident size so far,
    // and it is read again after the queries.
    const qint64 pid = service.process.processId();
    const qint64 idleRss = statusKib(pid, "VmRSS:");
    const qint64 startPeak = statusKib(pid, "VmHWM:");
    for (const Query &query : queries) {
        qint64 replyBytes = 0;
        // Each of the 3 rounds opens a new connection and waits for the greeting before sending
        // the request.
        const double served = bestOf([&] { replyBytes = fetchReply(service.port, query.fields); }, 3);
        if (replyBytes < 0) {
            out() << query.what << ": the reply did not come whole\n";
            return 1;
        }
        out() << QStringLiteral("%1 %2 bytes\n").arg(QString::fromLatin1(query.what), -36).arg(replyBytes);
        // Bytes per millisecond divided by 1000 gives MB/s in units of 10^6 bytes.
        out() << QStringLiteral("    served          %1 ms = %2x cat, %3 MB/s on the wire\n")
                     .arg(served, 8, 'f', 2)
                     .arg(served / cat, 0, 'f', 2)
                     .arg(replyBytes / served / 1000, 0, 'f', 0);
        // The same byte count over a plain loopback stream, so served / plain shows what the
        // service adds beyond the wire.
        const double plain = plainTransfer(replyBytes);
        out() << QStringLiteral("    the same bytes sent from memory %1 ms = %2x cat; served = %3x that\n")
                     .arg(plain, 0, 'f', 2)
                     .arg(plain / cat, 0, 'f', 2)
                     .arg(served / plain, 0, 'f', 2);
    }
    out() << QStringLiteral("service memory: %1 MB resident when idle, peak %2 MB before the replies and %3 MB "
                            "after them\n")
                 .arg(idleRss / 1024.0, 0, 'f', 1)
                 .arg(startPeak / 1024.0, 0, 'f', 1)
                 .arg(statusKib(pid, "VmHWM:") / 1024.0, 0, 'f', 1);
    out().flush();
    return 0;
}
