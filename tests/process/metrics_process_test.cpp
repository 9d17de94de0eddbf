// The metrics page of the running service: scraped by a real Prometheus server, checked by promtool, and bounded
// against clients that send too much, too little or the wrong request.
#include "support/service_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Writes the machine hive with the protocol port, the metrics port and any further value lines.
void writeHive(ServiceProcess &service, quint16 port, quint16 metricsPort, const QString &more = QString())
{
    // The etc directory may not exist in a fresh home, so it is created before the hive is
    // written.
    QDir().mkpath(service.etcDirectory());
    QFile hive(service.etcDirectory() + QStringLiteral("registry.reg"));
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
    // Each number is written as eight zero-padded hex digits, for example port 8080 becomes
    // "dword:00001f90". The text in `more` is appended verbatim, so it must be complete value
    // lines.
    hive.write(QStringLiteral("[System\\CurrentControlSet\\Services\\Orvex Disk Monitor Service]\n"
                              "\"Port\"=dword:%1\n\"MetricsPort\"=dword:%2\n%3")
                   .arg(port, 8, 16, QLatin1Char('0'))
                   .arg(metricsPort, 8, 16, QLatin1Char('0'))
                   .arg(more)
                   .toUtf8());
}

// One HTTP exchange over a fresh connection: everything the server sent until it closed.
QByteArray httpExchange(quint16 port, const QByteArray &request, int timeoutMs = 10000)
{
    // Returns an empty array when the connection fails. Otherwise it reads until the server closes
    // the connection or the timeout runs out. A server that keeps the connection open therefore
    // makes the call last the whole timeout.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeoutMs))
        return {};
    socket.write(request);
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < timeoutMs) {
        socket.waitForReadyRead(100);
        reply += socket.readAll();
    }
    // Data that arrived together with the close is still read after the loop.
    reply += socket.readAll();
    return reply;
}

QByteArray httpGet(quint16 port, const QByteArray &path)
{
    // A minimal HTTP/1.1 request; the Host header is the only one that request requires.
    return httpExchange(port, "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
}

QByteArray body(const QByteArray &reply)
{
    // Everything after the first blank line is the body. A reply without one, for example the
    // empty reply of a failed connect, gives an empty body.
    const int end = reply.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : reply.mid(end + 4);
}

class MetricsProcess : public ::testing::Test {
protected:
    // freePort can return the same port twice, so it draws again until the metrics port differs.
    // The hive is written before start so the service reads both ports from it. The wait allows up
    // to a minute for the greeting.
    void SetUp() override
    {
        const quint16 port = ServiceProcess::freePort();
        metricsPort = ServiceProcess::freePort();
        while (metricsPort == port)
            metricsPort = ServiceProcess::freePort();
        writeHive(service, port, metricsPort);
        ASSERT_TRUE(service.start(port)) << service.output().constData();
        ASSERT_FALSE(waitForReadyGreeting(service.port(), 60000).isEmpty());
    }

    ServiceProcess service { QStringLiteral("server.json") };
    quint16 metricsPort = 0;
};

// Every device of the server machine with the temperature its attribute 194 gives, or -1 without one.
QMap<QString, int> expectedTemperatures()
{
    QFile file(ServiceProcess::shippedMachine(QStringLiteral("server.json")));
    file.open(QIODevice::ReadOnly);
    QMap<QString, int> devices;
    for (const QJsonValue &drive :
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("drives")).toArray()) {
        const QJsonObject object = drive.toObject();
        int temperature = -1;
        const bool readable = !object.value(QStringLiteral("hangs")).toBool()
            && object.value(QStringLiteral("methods")).toArray({ 0 }).size() > 0;
        for (const QJsonValue &attribute :
            object.value(QStringLiteral("smart")).toObject().value(QStringLiteral("attributes")).toArray()) {
            const QJsonObject a = attribute.toObject();
            if (a.value(QStringLiteral("id")).toInt() != 194 || !readable)
                continue;
            const QString rawText = a.value(QStringLiteral("raw")).toVariant().toString();
            const qint64 raw = rawText.startsWith(QLatin1String("0x")) ? rawText.mid(2).toLongLong(nullptr, 16)
                                                                       : rawText.toLongLong();
            const int low = int(raw & 0xFFFF);
            temperature = low > 100 ? low / 10 : low;
        }
        devices.insert(QStringLiteral("/dev/") + object.value(QStringLiteral("name")).toString(), temperature);
    }
    return devices;
}

// The series of one query from Prometheus' HTTP API, by device.
QMap<QString, double> queryByDevice(quint16 port, const QByteArray &query)
{
    // Runs an instant query and keys each series by its device label. The value is a pair of
    // timestamp and text, so element 1 is parsed as a number. The query is not URL-encoded, so it
    // must be a plain metric name.
    const QJsonObject answer = QJsonDocument::fromJson(body(httpGet(port, "/api/v1/query?query=" + query))).object();
    QMap<QString, double> values;
    for (const QJsonValue &entry :
        answer.value(QStringLiteral("data")).toObject().value(QStringLiteral("result")).toArray()) {
        const QJsonObject series = entry.toObject();
        values.insert(series.value(QStringLiteral("metric")).toObject().value(QStringLiteral("device")).toString(),
            series.value(QStringLiteral("value")).toArray().at(1).toString().toDouble());
    }
    return values;
}

} // namespace

TEST_F(MetricsProcess, PrometheusScrapesEveryDrive)
{
    const QString prometheus = QStandardPaths::findExecutable(QStringLiteral("prometheus"));
    // Both Prometheus tests skip rather than fail when the tool is not on the PATH.
    if (prometheus.isEmpty())
        GTEST_SKIP() << "the prometheus program is not installed (Debian package prometheus)";
    QTemporaryDir work;
    const quint16 webPort = ServiceProcess::freePort();
    QFile config(work.filePath(QStringLiteral("prometheus.yml")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // A one-second scrape interval lets the series appear within the polling loop below.
    config.write(QStringLiteral("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                "scrape_configs:\n  - job_name: tarnwatch\n    static_configs:\n"
                                "      - targets: ['127.0.0.1:%1']\n")
                     .arg(metricsPort)
                     .toUtf8());
    config.close();
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    // Storage goes into the temporary directory, so each run starts with an empty database.
    server.start(prometheus,
        { QStringLiteral("--config.file=") + config.fileName(),
            QStringLiteral("--storage.tsdb.path=") + work.filePath(QStringLiteral("data")),
            QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(webPort) });
    ASSERT_TRUE(server.waitForStarted(10000));

    const QMap<QString, int> expected = expectedTemperatures();
    // The server machine declares eight drives, and each one must end up with a status series.
    ASSERT_EQ(expected.size(), 8);
    QMap<QString, double> statuses;
    QMap<QString, double> temperatures;
    QElapsedTimer clock;
    clock.start();
    // Polls four times a second until all eight status series are present, for at most a minute or
    // until Prometheus exits.
    while (clock.elapsed() < 60000 && server.state() == QProcess::Running) {
        statuses = queryByDevice(webPort, "tarnwatch_drive_status");
        temperatures = queryByDevice(webPort, "tarnwatch_drive_temperature_celsius");
        if (statuses.size() == 8)
            break;
        QThread::msleep(250);
    }
    // Prometheus is stopped before the assertions, and the last 2000 bytes of its merged output go
    // into the failure message.
    server.terminate();
    server.waitForFinished(10000);
    ASSERT_EQ(statuses.size(), 8) << server.readAll().right(2000).constData();
    // SectorHealth is on by default: the RAID member with 8 reallocated sectors is a WARNING.
    EXPECT_EQ(statuses.value(QStringLiteral("/dev/sdc")), 2);
    // Every status lies between 0 and 3. An unreadable drive has status 0 and no temperature
    // series. Any other drive must show the computed temperature and a status of at least 1.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        ASSERT_TRUE(statuses.contains(it.key())) << it.key().toStdString();
        EXPECT_GE(statuses.value(it.key()), 0);
        EXPECT_LE(statuses.value(it.key()), 3);
        if (it.value() < 0) {
            // A drive that hangs or answers no access method has no temperature to show.
            EXPECT_FALSE(temperatures.contains(it.key())) << it.key().toStdString();
            EXPECT_EQ(statuses.value(it.key()), 0) << it.key().toStdString();
        } else {
            // The default of -1 makes a missing temperature series fail against a real
            // temperature.
            EXPECT_EQ(temperatures.value(it.key(), -1), it.value()) << it.key().toStdString();
            EXPECT_GE(statuses.value(it.key()), 1) << it.key().toStdString();
        }
    }
}

TEST_F(MetricsProcess, PromtoolAcceptsThePage)
{
    const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
    if (promtool.isEmpty())
        GTEST_SKIP() << "the promtool program is not installed (Debian package prometheus)";
    const QByteArray reply = httpGet(metricsPort, "/metrics");
    // Both the status line and the content type are checked exactly.
    ASSERT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n")) << reply.left(200).constData();
    EXPECT_TRUE(reply.contains("Content-Type: text/plain; version=0.0.4; charset=utf-8\r\n"));
    const QByteArray page = body(reply);
    EXPECT_TRUE(page.contains("tarnwatch_drive_info{device=\"/dev/sda\",model=\""));
    EXPECT_TRUE(page.contains("tarnwatch_drive_attribute_raw{device=\"/dev/sda\",id=\"194\",name=\""));
    EXPECT_TRUE(page.contains("tarnwatch_volume_free_bytes{device=\""));
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    // With no file argument promtool reads the page from standard input. Closing the write channel
    // ends that input.
    check.start(promtool, { QStringLiteral("check"), QStringLiteral("metrics") });
    ASSERT_TRUE(check.waitForStarted(10000));
    check.write(page);
    check.closeWriteChannel();
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().constData();
}

TEST_F(MetricsProcess, OtherRequestsAndHostileClientsAreBounded)
{
    // Checks one rejection per case: an unknown path gets 404, POST gets 405 with an Allow header,
    // a line that is not a request gets 400, and a 20000-byte header gets 431.
    EXPECT_TRUE(httpGet(metricsPort, "/").startsWith("HTTP/1.1 404 "));
    const QByteArray post = httpExchange(metricsPort, "POST /metrics HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    EXPECT_TRUE(post.startsWith("HTTP/1.1 405 ")) << post.constData();
    EXPECT_TRUE(post.contains("Allow: GET, HEAD\r\n"));
    EXPECT_TRUE(httpExchange(metricsPort, "garbage\r\n\r\n").startsWith("HTTP/1.1 400 "));
    const QByteArray huge = "GET /metrics HTTP/1.1\r\nX-Filler: " + QByteArray(20000, 'a') + "\r\n\r\n";
    EXPECT_TRUE(httpExchange(metricsPort, huge).startsWith("HTTP/1.1 431 "));

    // Clients that connect and send nothing fill the connection cap but never block the service or the page:
    // the protocol still answers, and a scrape gets through once the deadline has closed them.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Each socket sends only the start of a request line and never finishes it.
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, metricsPort);
        idle.back()->waitForConnected(2000);
        idle.back()->write("GET /metr");
        idle.back()->flush();
    }
    // While the idle clients hang on the metrics port, the protocol port must still greet a new
    // client.
    ProtocolClient client;
    ASSERT_TRUE(client.connectTo(service.port()));
    EXPECT_FALSE(client.greeting().isEmpty());
    int closed = 0;
    QElapsedTimer clock;
    clock.start();
    // The count starts from zero on every pass. The short wait on each socket lets its close be
    // noticed. After 30 seconds the loop gives up and the check below fails.
    while (closed < 40 && clock.elapsed() < 30000) {
        closed = 0;
        for (auto &socket : idle) {
            socket->waitForReadyRead(10);
            closed += socket->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
        }
    }
    EXPECT_EQ(closed, 40) << "idle clients are closed by the cap or the deadline";
    // Once the idle clients are gone, a complete scrape gets through again.
    EXPECT_TRUE(httpGet(metricsPort, "/metrics").startsWith("HTTP/1.1 200 OK"));
}
