/*
 * Runs the service binary as a child process for end-to-end tests and talks its line protocol over
 * loopback TCP. ServiceProcess owns a temporary directory holding the machine description, the
 * home, etc, run, config and bin folders and, once start() runs, a registry file with the port;
 * environment() points the child at these folders, and both start() and runCommand() launch the
 * binary with it. ProtocolClient scrambles each request, sends it as one line and unscrambles the
 * single reply line. waitForReadyGreeting polls fresh connections until the greeting is neither
 * empty nor "DETECTING".
 */
#include "support/service_process.h"

#include "common/scramble.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QThread>
#include <signal.h>

namespace {

// A copy of a shipped machine in `directory` whose hanging drives give up after a second.
QString copyWithQuickHangs(const QString &shipped, const QString &directory)
{
    // If the shipped file cannot be read, or the copy cannot be written, the shipped path is
    // returned unchanged, so the service then sees the drives hang for their full time.
    QFile original(shipped);
    if (!original.open(QIODevice::ReadOnly))
        return shipped;
    QJsonObject machine = QJsonDocument::fromJson(original.readAll()).object();
    QJsonArray drives = machine.value(QStringLiteral("drives")).toArray();
    // QJsonArray::at() returns a copy, so each drive object is edited and then written back by
    // index, and the array is put back into the machine.
    for (int i = 0; i < drives.size(); ++i) {
        QJsonObject drive = drives.at(i).toObject();
        if (drive.value(QStringLiteral("hangs")).toBool())
            drive.insert(QStringLiteral("hangSeconds"), 1);
        drives[i] = drive;
    }
    machine.insert(QStringLiteral("drives"), drives);
    // The copy keeps the shipped file name, so two machines copied into the same directory would
    // overwrite each other only if their names matched.
    const QString path = directory + QLatin1Char('/') + QFileInfo(shipped).fileName();
    QFile copy(path);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(QJsonDocument(machine).toJson()) < 0)
        return shipped;
    return path;
}

} // namespace

ServiceProcess::ServiceProcess(const QString &machine, HangingDrives hanging)
{
    // An empty name gets a machine file with empty drive and volume arrays; if that file cannot be
    // opened, the path still points at a file that does not exist.
    if (machine.isEmpty()) {
        m_machinePath = m_directory.filePath(QStringLiteral("empty-machine.json"));
        QFile file(m_machinePath);
        if (file.open(QIODevice::WriteOnly))
            file.write("{\"drives\": [], \"volumes\": []}\n");
    } else {
        m_machinePath = QFileInfo(machine).isAbsolute() ? machine : shippedMachine(machine);
        // Only relative names are copied with quick hangs: an absolute path is handed to the
        // service as it is, whatever `hanging` says.
        if (!QFileInfo(machine).isAbsolute() && hanging == HangingDrives::GiveUpQuickly)
            m_machinePath = copyWithQuickHangs(m_machinePath, m_directory.path());
    }
    QDir(m_directory.path()).mkpath(QStringLiteral("home"));
    QDir(m_directory.path()).mkpath(QStringLiteral("etc"));
    QDir(m_directory.path()).mkpath(QStringLiteral("run"));
    QDir(m_directory.path()).mkpath(QStringLiteral("config"));
    QDir(m_directory.path()).mkpath(QStringLiteral("bin"));
    // Standard error is merged into standard output, so the readAll() calls in start(), stop() and
    // kill() collect both into m_output.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

ServiceProcess::~ServiceProcess()
{
    // Kills a still-running child so that it does not outlive the test and its temporary
    // directory.
    if (m_process.state() != QProcess::NotRunning)
        kill();
}

QString ServiceProcess::homeDirectory() const
{
    return m_directory.filePath(QStringLiteral("home")) + QLatin1Char('/');
}

QString ServiceProcess::etcDirectory() const
{
    return m_directory.filePath(QStringLiteral("etc")) + QLatin1Char('/');
}

QString ServiceProcess::localChannelPath() const
{
    return m_directory.filePath(QStringLiteral("run/local"));
}

QString ServiceProcess::runDirectory() const
{
    return m_directory.filePath(QStringLiteral("run")) + QLatin1Char('/');
}

QString ServiceProcess::systemdDirectory() const
{
    return m_directory.filePath(QStringLiteral("systemd")) + QLatin1Char('/');
}

QProcessEnvironment ServiceProcess::environment() const
{
    // Starts from the test runner's own environment; the inserts below override any same-named
    // variables it had.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARNWATCH_HOME"), homeDirectory());
    environment.insert(QStringLiteral("TARNWATCH_ETC"), etcDirectory());
    environment.insert(QStringLiteral("TARNWATCH_RUN"), runDirectory());
    environment.insert(QStringLiteral("TARNWATCH_LOCAL_CHANNEL"), localChannelPath());
    environment.insert(QStringLiteral("TARNWATCH_SYSTEMD_DIR"), systemdDirectory());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_directory.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("TARNWATCH_DEVICES"), m_machinePath);
    // Variables set through setEnvironment() go in last, so they can override the directories
    // above.
    environment.insert(m_extraEnvironment);
    // NOTIFY_SOCKET is removed so the child does not inherit the runner's systemd notification
    // socket.
    environment.remove(QStringLiteral("NOTIFY_SOCKET"));
    return environment;
}

ServiceProcess::CommandResult ServiceProcess::runCommand(const QStringList &arguments) const
{
    QProcess process;
    QProcessEnvironment environment = this->environment();
    // PATH holds only the empty bin folder, so the child finds no external commands by name.
    environment.insert(QStringLiteral("PATH"), m_directory.filePath(QStringLiteral("bin")));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TARNWATCH_SERVICE_BINARY), arguments);
    CommandResult result;
    // A start that takes over 5 s or a run over 30 s is killed and reported with exit code -1 and
    // no output.
    if (!process.waitForStarted(5000) || !process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    // A crash also gives -1, so -1 cannot tell a crash from a timeout.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

QString ServiceProcess::shippedMachine(const QString &fileName)
{
    return QStringLiteral(TARNWATCH_SOURCE_DIR "/machines/") + fileName;
}

quint16 ServiceProcess::freePort()
{
    QTcpServer probe;
    // Listening on port 0 lets the system pick a free port; the port is released again when the
    // probe is destroyed on return, and 0 comes back if listening failed.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool ServiceProcess::start(quint16 port, const QStringList &arguments, const QProcessEnvironment &extra)
{
    m_port = port ? port : freePort();
    // The port comes from the machine hive, as an installed service reads it.
    QFile hive(etcDirectory() + QStringLiteral("registry.reg"));
    // A hive that already exists is left alone, which lets a test write its own before calling
    // start().
    if (!hive.exists() && hive.open(QIODevice::WriteOnly)) {
        // The port goes in as eight lower-case hex digits: port 50000 becomes dword:0000c350.
        hive.write(QStringLiteral("[System\\CurrentControlSet\\Services\\Orvex Disk Monitor Service]\n"
                                  "\"Port\"=dword:%1\n"
                                  // The shipped machines were drawn for the verdict without sector counts;
                                  // tests of the sector rule write their own hive.
                                  "\"SectorHealth\"=dword:00000000\n")
                       .arg(m_port, 8, 16, QLatin1Char('0'))
                       .toLatin1());
        hive.close();
    }
    QProcessEnvironment environment = this->environment();
    environment.insert(m_extraEnvironment);
    // Variables in `extra` are applied last and win over both the directories and setEnvironment()
    // values.
    for (const QString &name : extra.keys())
        environment.insert(name, extra.value(name));
    m_process.setProcessEnvironment(environment);
    m_process.start(QStringLiteral(TARNWATCH_SERVICE_BINARY), arguments);
    if (!m_process.waitForStarted(5000))
        return false;
    QElapsedTimer clock;
    clock.start();
    // Polls for up to 15 s, each round trying to connect for 200 ms and then sleeping 50 ms; a
    // child that has already exited ends the wait at once.
    while (clock.elapsed() < 15000) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(200))
            return true;
        if (m_process.state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    // Output is collected only on failure; after a successful start it stays in the process until
    // stop() or kill().
    m_output += m_process.readAll();
    return false;
}

int ServiceProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitCode();
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    // A service still running after 15 s is killed, and the exit code then reflects the kill.
    if (!m_process.waitForFinished(15000))
        kill();
    m_output += m_process.readAll();
    return m_process.exitCode();
}

void ServiceProcess::kill()
{
    // QProcess::kill() sends SIGKILL on Unix, so the service gets no chance to clean up.
    m_process.kill();
    m_process.waitForFinished(5000);
    m_output += m_process.readAll();
}

bool ProtocolClient::connectTo(quint16 port, int timeoutMs)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return m_socket.waitForConnected(timeoutMs);
}

QByteArray ProtocolClient::readRawLine(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Waits until a whole line is buffered, giving each wait only the time left of the overall
    // timeout.
    while (!m_socket.canReadLine()) {
        const int left = timeoutMs - static_cast<int>(clock.elapsed());
        // When time runs out or the wait fails, the buffer is checked once more, since a line may
        // have completed meanwhile.
        if (left <= 0 || !m_socket.waitForReadyRead(left))
            if (!m_socket.canReadLine())
                return {};
    }
    QByteArray line = m_socket.readLine();
    // Strips every trailing CR and LF: "OK\r\n" becomes "OK"; an empty line from the peer also
    // comes back empty, just like a timeout.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

QString ProtocolClient::greeting(int timeoutMs)
{
    const QByteArray line = readRawLine(timeoutMs);
    // The raw line is read as Latin-1 before unscrambling, the same encoding request() uses to
    // send.
    return line.isEmpty() ? QString() : unscrambleText(QString::fromLatin1(line));
}

void ProtocolClient::sendRaw(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.waitForBytesWritten(5000);
}

QString ProtocolClient::request(const QString &clearText, int timeoutMs)
{
    // The newline ends the request, since the service reads line by line.
    sendRaw(scrambleText(clearText).toLatin1() + '\n');
    const QByteArray reply = readRawLine(timeoutMs);
    return reply.isEmpty() ? QString() : unscrambleText(QString::fromLatin1(reply));
}

bool ProtocolClient::waitForClose(int timeoutMs)
{
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        return true;
    // waitForDisconnected() can return false when the socket is already closed, so the state is
    // checked again.
    return m_socket.waitForDisconnected(timeoutMs) || m_socket.state() == QAbstractSocket::UnconnectedState;
}

QString waitForReadyGreeting(quint16 port, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QString greeting;
    // Each try uses a new connection and may take up to 1 s to connect and 2 s for the greeting,
    // so the total can exceed timeoutMs by a few seconds.
    while (clock.elapsed() < timeoutMs) {
        ProtocolClient client;
        if (client.connectTo(port, 1000)) {
            greeting = client.greeting(2000);
            // An empty greeting means no line arrived on that try, so it is retried like
            // "DETECTING".
            if (greeting != QLatin1String("DETECTING") && !greeting.isEmpty())
                return greeting;
        }
        QThread::msleep(100);
    }
    // On timeout this is the last greeting seen: "DETECTING", or empty if none came.
    return greeting;
}
