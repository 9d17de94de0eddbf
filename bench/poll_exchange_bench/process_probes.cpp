// Descriptor limits, CPU placement, free ports and /proc readings for the poll-exchange benchmark.
#include "process_probes.h"

#include "exchange_protocol.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

// Raises the soft limit on open descriptors to the hard limit so many client sockets can be open
// at once; failure leaves the limit as it was.
void raiseFileLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The current soft limit, or -1 if it cannot be read.
long fileLimit()
{
    rlimit limit {};
    return getrlimit(RLIMIT_NOFILE, &limit) == 0 ? static_cast<long>(limit.rlim_cur) : -1;
}

// Lists the CPUs in the caller's affinity mask (pid 0), in ascending order; empty if the mask
// cannot be read.
std::vector<int> allowedCpus()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

// Restricts the calling thread to one CPU; a failure, such as a CPU outside the allowed set, is
// ignored. Processes forked afterwards inherit the mask.
void pinTo(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

// Binding to port 0 makes the kernel pick a free port; the socket is closed at once so the caller
// can bind the port, and 0 is returned on failure.
quint16 freeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof(address);
    quint16 port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
        && getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// VmRSS is in kB: a line "VmRSS:    12345 kB" gives 12345; -1 when the file or the line is
// missing.
long residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

double cpuMicros(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which may hold spaces: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // Index 11 is utime (field 14) and index 12 stime (field 15).
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    // Both are in clock ticks: e.g. 250 ticks at 100 per second are 2.5 s, returned as 2.5e6 µs.
    return ticks * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Finds the listening socket's inode in the kernel's TCP tables, then the process that has a
// descriptor for that inode; 0 when either step finds nothing.
qint64 listeningProcess(quint16 port)
{
    QByteArray inode;
    for (const char *table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // State 0A is LISTEN; field 1 is the local address:port in hex and field 9 the
            // socket's inode.
            if (fields.size() < 10 || fields.at(3) != "0A")
                continue;
            bool ok = false;
            // E.g. local address "00000000:1F90" gives port 0x1F90 = 8080; a later matching line
            // replaces an earlier one.
            if (fields.at(1).mid(fields.at(1).indexOf(':') + 1).toUInt(&ok, 16) == port && ok)
                inode = fields.at(9);
        }
    }
    if (inode.isEmpty())
        return 0;
    // A descriptor that refers to a socket links to "socket:[inode]".
    const QByteArray wanted = "socket:[" + inode + "]";
    // Scans every numeric /proc entry; fd directories that cannot be listed yield no entries and
    // are passed over.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString fdDirectory = QStringLiteral("/proc/%1/fd").arg(pid);
        // QDir::System is needed to list the fd links, whose targets such as sockets are not
        // ordinary files.
        for (const QString &fd : QDir(fdDirectory).entryList(QDir::System)) {
            char target[64] = {};
            const QByteArray path = (fdDirectory + QLatin1Char('/') + fd).toLocal8Bit();
            // readlink does not end the text with a zero; the returned length is used instead.
            const ssize_t length = readlink(path.constData(), target, sizeof(target) - 1);
            if (length > 0 && wanted == QByteArray(target, static_cast<int>(length)))
                return pid;
        }
    }
    // No process was found with a descriptor for the listening socket.
    return 0;
}
