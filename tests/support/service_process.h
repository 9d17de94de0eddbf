// Starts the real TarnwatchService in the foreground on a free port, with its own temporary
// service directory, registry hive and local channel, and talks the scrambled protocol to it.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>

class ServiceProcess {
public:
    // `machine`: a simulated machine description (a path, or a file name under machines/);
    // empty for a machine without drives.
    // How the hanging drives of a shipped machine behave: by default they give up after a
    // second, so that detection is quick (what a reader hanging for its whole watchdog does to a
    // pass is tested once, in the unit tests); HangForReal keeps the machine as shipped.
    enum class HangingDrives { GiveUpQuickly, HangForReal };

    // `machine`: empty for a machine without drives, a shipped machine's file name, or a path.
    explicit ServiceProcess(const QString &machine = QString(), HangingDrives hanging = HangingDrives::GiveUpQuickly);
    ~ServiceProcess();

    // An environment variable for the service, set before start().
    void setEnvironment(const QString &name, const QString &value) { m_extraEnvironment.insert(name, value); }
    // Starts the service on `port` (0: a free port) with `arguments` and `extra` variables and
    // waits until it accepts connections. Without a hive of the test's own, the service's key
    // holds the port and "SectorHealth" 0.
    bool start(quint16 port = 0, const QStringList &arguments = { QStringLiteral("-e") },
        const QProcessEnvironment &extra = QProcessEnvironment());
    // Sends SIGTERM and waits for the process to end; returns its exit code.
    int stop();
    void kill();

    quint16 port() const { return m_port; }
    QString homeDirectory() const; // TARNWATCH_HOME
    QString etcDirectory() const; // TARNWATCH_ETC
    QString machinePath() const { return m_machinePath; }
    QString localChannelPath() const; // TARNWATCH_LOCAL_CHANNEL
    QString runDirectory() const; // TARNWATCH_RUN, ending with "/"
    QString systemdDirectory() const; // TARNWATCH_SYSTEMD_DIR, ending with "/"
    // The service's variables.
    QProcessEnvironment environment() const;

    struct CommandResult {
        int exitCode = -1;
        QByteArray standardOutput;
        QByteArray standardError;
    };
    // Runs the service program once more as a controller with the same variables; PATH holds
    // only an empty folder, so no systemctl is found.
    CommandResult runCommand(const QStringList &arguments) const;
    QByteArray output() const { return m_output; }
    QProcess &process() { return m_process; }

    static quint16 freePort();
    static QString shippedMachine(const QString &fileName);

private:
    QTemporaryDir m_directory;
    QString m_machinePath;
    QProcess m_process;
    QProcessEnvironment m_extraEnvironment;
    QByteArray m_output;
    quint16 m_port = 0;
};

// One protocol connection.
class ProtocolClient {
public:
    bool connectTo(quint16 port, int timeoutMs = 5000);
    // The unscrambled greeting line; empty when none came.
    QString greeting(int timeoutMs = 5000);
    // Scrambles and sends one request, returns the unscrambled reply (empty when none came).
    QString request(const QString &clearText, int timeoutMs = 5000);
    void sendRaw(const QByteArray &bytes);
    // One reply line as it came over the wire, without CR LF; empty on time-out.
    QByteArray readRawLine(int timeoutMs = 5000);
    // True when the peer closes the connection within the time-out.
    bool waitForClose(int timeoutMs = 5000);
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};

// Waits until a greeting other than "DETECTING" arrives on a fresh connection.
QString waitForReadyGreeting(quint16 port, int timeoutMs = 30000);
