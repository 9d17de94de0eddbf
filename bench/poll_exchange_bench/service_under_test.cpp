// Starts and stops the service that the poll-exchange benchmark measures.
#include "service_under_test.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <signal.h>

// Lays out home, etc, run and config under the temporary directory, writes a registry hive naming
// the port, points the service's environment variables at those folders and at the machine file,
// then starts the binary with -e, its merged output going to the log file. Returns false when the
// temporary directory or the hive cannot be created or the process has not started within 5 s; it
// does not wait for the port to accept connections.
bool ServiceUnderTest::start(const QString &binary, const QString &machinePath, quint16 port)
{
    if (!m_directory.isValid())
        return false;
    QDir root(m_directory.path());
    for (const char *folder : { "home", "etc", "run", "config" })
        root.mkpath(QString::fromLatin1(folder));
    QFile hive(root.filePath(QStringLiteral("etc/registry.reg")));
    if (!hive.open(QIODevice::WriteOnly))
        return false;
    // The port is written as an eight-digit, zero-padded hexadecimal dword: port 8080 becomes
    // 00001f90.
    hive.write(QStringLiteral("[System\\CurrentControlSet\\Services\\Orvex Disk Monitor Service]\n"
                              "\"Port\"=dword:%1\n")
                   .arg(port, 8, 16, QLatin1Char('0'))
                   .toLatin1());
    hive.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // home and etc are given with a trailing slash, the other paths without one.
    environment.insert(QStringLiteral("TARNWATCH_HOME"), root.filePath(QStringLiteral("home")) + QLatin1Char('/'));
    environment.insert(QStringLiteral("TARNWATCH_ETC"), root.filePath(QStringLiteral("etc")) + QLatin1Char('/'));
    environment.insert(QStringLiteral("TARNWATCH_RUN"), root.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("TARNWATCH_LOCAL_CHANNEL"), root.filePath(QStringLiteral("run/local")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("TARNWATCH_DEVICES"), machinePath);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(logPath());
    m_process.start(binary, { QStringLiteral("-e") });
    return m_process.waitForStarted(5000);
}

void ServiceUnderTest::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    // Waits up to 15 s after the SIGTERM, then sends SIGKILL through QProcess and waits up to 5 s
    // more.
    if (!m_process.waitForFinished(15000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Rewrites the file on every call; the path is returned even when the file could not be opened.
QString ServiceUnderTest::emptyMachinePath()
{
    const QString path = m_directory.filePath(QStringLiteral("empty-machine.json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("{\"drives\": [], \"volumes\": []}\n");
    return path;
}

// Empty when the log cannot be opened, for instance before start has created it.
QString ServiceUnderTest::log() const
{
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}
