// The protocol client of one monitored computer: runs one exchange at a time with its service.
#pragma once

#include "console/core/exchange_errors.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTime>

class QHostInfo;
class QTcpSocket;
class QTimer;
struct HostRecord;

class SMART_Tcp_Timer : public QObject {
    Q_OBJECT
public:
    explicit SMART_Tcp_Timer(int host, QObject *parent = nullptr);
    ~SMART_Tcp_Timer() override;

    int hostIndex() const { return m_host; }
    void setHostIndex(int host) { m_host = host; }

    int lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastErrorText; }
    bool busy() const { return m_busy; }
    QDateTime exchangeStart() const { return m_start; }
    QDateTime exchangeEnd() const { return m_end; }
    qint64 exchangeDurationMs() const { return m_durationMs; }

    // (Re)starts the poll timer with `intervalMs`; a tick while busy is ignored.
    void startPollTimer(int intervalMs);
    void stopPollTimer();
    bool pollTimerActive() const;
    // Starts the idle timer: `settingsUpdated` follows once the client is idle.
    void startIdleTimer(int intervalMs = 500);

    // Time-outs for connecting and for each answer: this computer (10 s) and other hosts
    // (30 s). Tests shorten them; the texts keep naming the usual values.
    void setTimeouts(int thisComputerMs, int otherHostMs);
    // The pause before repeating a line after "DETECTING" (100 ms).
    void setDetectingRetryMs(int ms) { m_detectingRetryMs = ms; }
    // Whether a poll asks for the 30-day temperature history while it is empty (on by default).
    void setHistoryRequests(bool on) { m_historyRequests = on; }

signals:
    void getSMART_Info_completed(int host);
    void connecting(int host);
    void settingsUpdated(int host);
    void smtpTestCompleted(int host, QString text);
    void write_into_LogView(int level, QString text);

public slots:
    // Exchange operations: each does nothing while an exchange runs.
    void getSMART_Info();
    void reset_Host();
    void setNewSettings_Host();
    void getStatRange(const QDateTime &from, const QDateTime &to);
    void setScanScheduler(int device, int schedPeriod, int schedWeekday, const QDate &date, const QTime &time);
    void startScanDisk(int device, int blockBytes, qint64 firstSector, qint64 lastSector);
    void stopScanDisk(int device);
    // `smtpFields`: the eight SMTP settings joined by "~;".
    void sendSmtpTest(const QString &smtpFields);

    // Cancels the running exchange ("Some settings were changed.") and stops the timers.
    void stopTimer();
    void notActive();
    void cancelConnectionTimeout();

private:
    friend class SmartTcpTimerProbe;
    // Starts an exchange of `lines`; false when busy or when the host index is outside the table.
    bool beginExchange(const QStringList &lines, bool clearDisks, bool clearHistories);
    QStringList pollLines() const;
    HostRecord &host() const;
    bool hostValid() const;
    void connectToHost();
    void onHostLookedUp(const QHostInfo &info);
    void connectSocket(const QString &address, quint16 port);
    void dropSocket();
    void onConnected();
    void onReadyRead();
    void onSocketError();
    void onDetectingRetry();
    void handleLine(const QString &clearLine);
    QString replyHandler(const QStringList &parts);
    QString nextLine(bool advance);
    void writeLine(const QString &clearLine);
    void fail(int code, const QString &text);
    void badAnswer();
    void needEmitCompleted();
    int answerTimeoutMs() const;
    void armAnswerTimer();

    int m_host;
    int m_lastError = 0;
    QString m_lastErrorText;
    QDateTime m_start;
    QDateTime m_end;
    qint64 m_durationMs = 0;
    bool m_busy = false;
    bool m_smtpTestPending = false;
    bool m_disconnectSeen = false; // "DISCONNECTED" came: the service's close ends the exchange
    bool m_greeted = false; // the service's version record came in this exchange
    QString m_lastSent; // the request whose answer is awaited
    int m_lookupId = -1;
    quint64 m_lookupSerial = 0;
    QTcpSocket *m_socket = nullptr;
    QTimer *m_pollTimer = nullptr;
    QTimer *m_connectTimer = nullptr; // connect, then each answer
    QElapsedTimer m_lastActivity; // the last step of the exchange (connect, request, answer)
    QTimer *m_idleTimer = nullptr;
    QTimer *m_detectingTimer = nullptr;
    int m_thisComputerTimeoutMs = 10000;
    int m_otherHostTimeoutMs = 30000;
    int m_detectingRetryMs = 100;
    bool m_historyRequests = true;
};
