// The console's record of one monitored computer, its disks, and the process-wide host table.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>
#include <memory>
#include <vector>

class SMART_Tcp_Timer;

// One temperature reading of a history reply (or of a completed poll).
struct TempSample {
    QDateTime time;
    int drive = 0; // the disk's position in the service's drive list and in `disks`
    int temperature = 0; // degrees Celsius
};

// One S.M.A.R.T. attribute of a disk, with its name and explanation from the catalogue.
struct SmartAttribute {
    int id = 0;
    QString name;
    QString description;
    qint64 raw = 0;
    int value = 0;
    int worst = 0;
    int threshold = 0;
    int reserved = 0;
    int flags = 0;
    int advisory = 0;
    int performance = 0;
};

// One volume of a disk.
struct VolumeInfo {
    int position = 0; // position in its disk's volume list
    QString root;
    QString label;
    QString fileSystem;
    QString serial;
    quint64 totalBytes = 0;
    quint64 freeBytes = 0;
};

// A range of unreadable sectors found by a surface scan.
struct BadRange {
    qint64 first = 0;
    qint64 last = 0;
};

// One disk as the device list reports it (the 25 fields of the device record, in order),
// with its attributes, volumes, scan status and scan schedule.
struct DiskInfo {
    QString model; // 1
    QString serial; // 2
    QString firmware; // 3
    quint64 sizeBytes = 0; // 4
    int ataMajor = -1; // 5, -1 when not reported
    QString ataVersionText; // 6
    int smartState = 0; // 7: -1, 0 or 1
    qint64 cylinders = 0; // 8
    quint32 tracksPerCylinder = 0; // 9
    quint32 sectorsPerTrack = 0; // 10
    quint32 bytesPerSector = 0; // 11
    int offlineStatus = 0; // 12
    int offlineCapability = 0; // 13
    int smartCapability = 0; // 14
    int attributeCount = 0; // 15
    int volumeCount = 0; // 16
    bool powerOnUnitFinal = false; // 17
    int powerOnUnit = 0; // 18, 0 to 4
    qint64 powerOnRaw = 0; // 19
    qint64 powerOnRawAtRead = 0; // 20
    bool temperaturePresent = false; // 21
    int temperature = 0; // 22, degrees Celsius
    int healthStatus = 0; // 23: 1 OK, 2 WARNING, 3 ALARM
    int healthPercent = 0; // 24
    bool monitored = false; // 25

    QVector<SmartAttribute> attributes;
    QVector<VolumeInfo> volumes;

    // Surface scan, from the scan status reply.
    int scanState = 0; // 0 idle, 1 running, 2 the last scan could not open the disk
    int scanPercent = 0;
    qint64 scanFirstSector = 0;
    qint64 scanCurrentSector = 0;
    QDateTime scanTime = QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    QVector<BadRange> badRanges;

    // Scan schedule, from the schedule reply.
    int schedPeriod = 0; // 0 none, 1 once, 2 daily, 3 weekly
    int schedWeekday = 0; // 0 Monday to 6 Sunday
    QDate schedDate;
    QTime schedTime;
};

// Connection kinds of a host.
enum HostKind { HostThisComputer = 1, HostByName = 2, HostByAddress = 3 };

// One monitored computer. Only kind, address or name, poll interval, port and monitoring
// are stored; the rest comes from the service's greeting and replies.
struct HostRecord {
    HostRecord();
    ~HostRecord();
    HostRecord(HostRecord &&) noexcept;
    HostRecord &operator=(HostRecord &&) noexcept;

    QHostAddress address; // "127.0.0.1" for this computer; empty for kind 2 until connected
    int kind = HostThisComputer;
    QString hostName; // kind 2
    QString computerName; // from the greeting
    qint64 smartInterval = 60000; // ms
    qint64 freeSpaceInterval = 120000; // ms
    int pollInterval = 60000; // ms, how often the console polls this host
    int warnTemp = 55;
    int critTemp = 65;
    QString warnTask;
    QString critTask;
    quint16 port = 5000;
    int servicePort = 5000; // SET field 1
    int hostStatus = 0; // 0 no status yet, 1 OK, 2 WARNING, 3 ALARM
    bool lastExchangeOk = false;
    std::unique_ptr<SMART_Tcp_Timer> client;
    QVector<DiskInfo> disks;
    QVector<TempSample> tempHistory; // last 30 days (STATD)
    QVector<TempSample> rangeHistory; // last range query (STATR)
    QStringList commandQueue;
    QString serviceVersion;
    int commandIndex = 0;
    bool monitoring = true;
    bool popupNotify = false;
    bool emailNotify = false;
    bool logSysEvLog = false;
    bool smtpNeedAuth = false;
    QString smtpFrom;
    QString smtpTo;
    QString smtpSubj;
    QString smtpServer;
    int smtpPort = 25;
    QString smtpUser;
    QString smtpPass;
};

// The process-wide host table; a host is addressed by its position (the host index).
// Used on the GUI thread only.
extern std::vector<HostRecord> hostTable;

// Appends a host with a new client bound to its index; returns the index.
int addHost(HostRecord host);
// Removes a host and renumbers the clients after it. Its client is destroyed once control is back
// in the event loop (safe from inside one of its signals); until then it belongs to no host.
void removeHost(int index);
// Removes every host.
void clearHostTable();
// The text shown for a host: "My Computer" for this computer, else the address or name.
QString hostDisplayName(const HostRecord &host);
