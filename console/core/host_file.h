// The host list text file: one computer per line, "host" or "host,port".
#pragma once

#include <QHostAddress>
#include <QString>
#include <QVector>

class QIODevice;

struct HostFileLine {
    enum Result { Skipped, Host, BadPort };
    Result result = Skipped;
    int kind = 0; // 2 by name, 3 by IPv4 address
    QString host; // the name or the address as written
    quint16 port = 5000;
    QString text; // the line without its line end
};

// Reads one line: an empty line is skipped; an IPv4 address gives kind 3, anything else a
// name (kind 2); a second field other than 0 is the port (5000 when absent or 0). A port that
// is not a number from 1 to 65535 is refused rather than guessed.
HostFileLine parseHostFileLine(const QString &line);
// Every line of a file, in order (skipped lines included).
QVector<HostFileLine> readHostFile(QIODevice &file);
// "You have %1 %2 loaded." with "Host" for one and "Hosts" otherwise.
QString hostsLoadedText(int count);
