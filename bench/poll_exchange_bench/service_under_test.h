// The service under test, started in the foreground with its own temporary directories and
// registry hive on a given port and simulated machine.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class ServiceUnderTest {
public:
    bool start(const QString &binary, const QString &machinePath, quint16 port);
    // SIGTERM, then a kill when it does not end within 15 s.
    void stop();

    // A machine file without drives or volumes, in the service's temporary directory.
    QString emptyMachinePath();

    QString logPath() const { return m_directory.filePath(QStringLiteral("service.log")); }
    QString log() const;
    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

private:
    QTemporaryDir m_directory;
    QProcess m_process;
};
