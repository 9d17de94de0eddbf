// Helpers of the console tests: a clean host table, running one exchange to its end, and a
// scripted service that answers each request from a table and records what it was sent.
#pragma once

#include "common/scramble.h"
#include "console/core/host_record.h"
#include "console/core/smart_tcp_timer.h"

#include <QMap>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <gtest/gtest.h>

// Every test starts and ends with an empty host table.
class HostTableTest : public ::testing::Test {
protected:
    void SetUp() override { clearHostTable(); }
    void TearDown() override { clearHostTable(); }

    // Adds a host by address on `port`; returns its client.
    static SMART_Tcp_Timer *addAddressHost(
        quint16 port, const QString &address = QStringLiteral("127.0.0.1"), int kind = HostByAddress)
    {
        HostRecord host;
        host.kind = kind;
        host.address = QHostAddress(address);
        host.port = port;
        host.servicePort = port;
        return hostTable[static_cast<size_t>(addHost(std::move(host)))].client.get();
    }

    // Starts an exchange with `start` and waits for its end; returns how many completions came
    // within `waitMs` plus a short grace period that would catch a second one.
    static int runExchange(SMART_Tcp_Timer *client, const std::function<void()> &start, int waitMs = 20000)
    {
        QSignalSpy completed(client, &SMART_Tcp_Timer::getSMART_Info_completed);
        start();
        if (completed.isEmpty())
            completed.wait(waitMs);
        QSignalSpy more(client, &SMART_Tcp_Timer::getSMART_Info_completed);
        more.wait(150);
        return completed.size();
    }
};

// The version record a service greets with (23 parts), with the given status.
inline QString fakeGreeting(int status = 1, int parts = 23)
{
    QStringList fields { QStringLiteral("VER"), QStringLiteral("5.0.5"), QStringLiteral("5000"),
        QStringLiteral("180000"), QStringLiteral("300000"), QStringLiteral("fakehost"), QString::number(status),
        QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("from@example.org"),
        QStringLiteral("to@example.org"), QStringLiteral("Disk alert"), QStringLiteral("smtp.example.org"),
        QStringLiteral("587"), QStringLiteral("1"), QStringLiteral("mailer"), QStringLiteral("secret"),
        QStringLiteral("50"), QStringLiteral("60"), QStringLiteral("2130706433.1700000000"), QStringLiteral("warn.sh"),
        QStringLiteral("alarm.sh") };
    while (fields.size() > parts)
        fields.removeLast();
    return fields.join(QStringLiteral("]!["));
}

// A device record of 25 fields (or `fields` of them).
inline QString fakeDeviceRecord(const QString &model, int status = 1, int temperature = 40, int fields = 25)
{
    QStringList f { model, QStringLiteral("SER-") + model, QStringLiteral("FW1"), QStringLiteral("1000204886016"),
        QStringLiteral("8"), QStringLiteral("ATA8-ACS"), QStringLiteral("1"), QStringLiteral("1938021"),
        QStringLiteral("16"), QStringLiteral("63"), QStringLiteral("512"), QStringLiteral("130"), QStringLiteral("91"),
        QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"),
        QStringLiteral("1200"), QStringLiteral("1200"), QStringLiteral("1"), QString::number(temperature),
        QString::number(status), QStringLiteral("97"), QStringLiteral("1") };
    while (f.size() > fields)
        f.removeLast();
    while (f.size() < fields)
        f << QStringLiteral("0");
    return f.join(QStringLiteral("~;"));
}

// A service stand-in: greets, then answers each request by its command word from `replies`
// (an empty or missing answer sends nothing). "DIS" is answered "DISCONNECTED" and closed.
class ScriptedService : public QObject {
public:
    ScriptedService()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        // A healthy one-disk computer unless a test says otherwise.
        reply(QStringLiteral("ALLDEVINFO"),
            { QStringLiteral("ALLDEVINFO_OK]![") + fakeDeviceRecord(QStringLiteral("Disk0")) });
        reply(
            QStringLiteral("ALLVOLINFO"), { QStringLiteral("ALLVOLINFO_OK]![0~;/~;root~;ext4~;ABCD-0123~;1000~;400") });
        reply(
            QStringLiteral("ALLSMARTINFO"), { QStringLiteral("ALLSMARTINFO_OK]![0~;5~;51~;1~;0~;0~;100~;0~;100~;36") });
        reply(QStringLiteral("GETSCANSCHED"), { QStringLiteral("SCANSCHED]![0~;0~;0~;240101~;000000") });
        reply(QStringLiteral("GSTATD"), { QStringLiteral("STATD]![") });
        reply(QStringLiteral("GSTATR"), { QStringLiteral("STATR]![") });
        reply(QStringLiteral("GSTATSCAN"), { QStringLiteral("STATSCAN]![0;0;0;0;1953525167;800101000000") });
        reply(QStringLiteral("RESET"), { QStringLiteral("RESET_OK") });
        reply(QStringLiteral("SET"), { QStringLiteral("SET_OK") });
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    quint16 port() const { return m_server.serverPort(); }
    void close() { m_server.close(); }

    QString greeting = fakeGreeting();
    bool silent = false; // accepts and never writes
    QMap<QString, QStringList> replies; // command word -> answers in turn (the last repeats)
    void reply(const QString &word, const QStringList &answers) { replies[word] = answers; }
    QStringList requests; // every request, unscrambled
    int connections = 0;
    std::function<QString(const QString &)> rawReply; // when set, answers every request
    QString closeOn; // a command word answered by closing the connection

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++connections;
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            if (!silent)
                send(socket, greeting);
        }
    }

    void answer(QTcpSocket *socket)
    {
        while (socket->canReadLine()) {
            const QString request = unscrambleText(QString::fromLatin1(socket->readLine()).remove('\r').remove('\n'));
            requests << request;
            if (silent)
                continue;
            const QString word = request.section(QStringLiteral("]!["), 0, 0);
            if (word == closeOn) {
                socket->disconnectFromHost();
                return;
            }
            if (rawReply) {
                send(socket, rawReply(request));
            } else if (word == QLatin1String("DIS")) {
                send(socket, QStringLiteral("DISCONNECTED"));
                socket->disconnectFromHost();
                return;
            } else if (replies.contains(word)) {
                QStringList &answers = replies[word];
                const QString reply = answers.size() > 1 ? answers.takeFirst() : answers.value(0);
                if (!reply.isEmpty())
                    send(socket, reply);
            }
        }
    }

    static void send(QTcpSocket *socket, const QString &line)
    {
        if (line.isEmpty())
            return;
        socket->write(scrambleText(line).toLatin1() + "\r\n");
        socket->flush();
    }

    QTcpServer m_server;
};

// Readable failure messages for Qt values.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QDate &date, std::ostream *out)
{
    *out << date.toString(Qt::ISODate).toStdString();
}
inline void PrintTo(const QTime &time, std::ostream *out)
{
    *out << time.toString(Qt::ISODate).toStdString();
}
inline void PrintTo(const QDateTime &time, std::ostream *out)
{
    *out << time.toString(Qt::ISODate).toStdString();
}
QT_END_NAMESPACE
