// The service's one process-wide settings record and its defaults.
#pragma once

#include <QString>

struct ServiceSettings {
    qint32 Port = 5000;
    qint64 SMARTPollInterval = 180000; // milliseconds
    qint64 FreeSpacePollInterval = 300000; // milliseconds
    QString versionString = QStringLiteral("Disk Monitor Service v 5.0.5");
    QString serviceDirectory; // ends with "/"; holds the ini file and temperature log
    qint32 overallStatus = 0;
    bool popupNotify = true;
    bool emailNotify = false;
    bool logSysEvLog = false;
    QString smtpFrom;
    QString smtpTo;
    QString smtpSubj;
    QString smtpServer;
    qint32 smtpPort = 25;
    bool smtpNeedAuth = false;
    QString smtpUser;
    QString smtpPass; // held in clear in memory
    qint32 wTemp = 55;
    qint32 cTemp = 65;
    QString warnExtTask;
    QString critExtTask;
};

// The process-wide instance; read and written on the main thread only.
ServiceSettings &serviceSettings();

// Writes every default, the service directory from the environment included.
void setServiceSettingsDefaults();

// Fixed identity of the service.
inline const QString ServiceName = QStringLiteral("Orvex Disk Monitor Service");
inline const QString ServiceDescription = QStringLiteral("Disk Monitoring Local Service");
inline const QString DefaultLocalChannelName = QStringLiteral("UridnshhlIgdljwo770");
