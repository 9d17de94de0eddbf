// The service as another program controls it: installed through the service's own command
// line, started and stopped through systemctl when its unit is installed and systemctl exists,
// else through the service's command line. Every call waits, bounded in time: run them off the
// GUI thread.
#pragma once

#include <QString>

// The service program: beside the calling program, else /usr/sbin, else on the PATH; empty
// when none is found.
QString serviceExecutablePath();
// True when the service's control socket answers interrogate with a state other than stopped.
bool serviceAnswersControl();
// True when the control socket answers or a TarnwatchService process exists.
bool serviceRunning();
// True when the service's unit file exists.
bool serviceInstalled();
// Sends the stop control through the control socket; true when the service answered.
bool sendServiceStop(QString &error);

// Starts the service and waits until its control socket answers.
bool startService(const QString &executable, QString &error);
// Stops the service and waits for the command to finish.
bool stopService(const QString &executable, QString &error);
// Runs the service's install command ("-i").
bool installService(const QString &executable, QString &error);
// Runs the service's uninstall command ("-u").
bool uninstallService(const QString &executable, QString &error);
