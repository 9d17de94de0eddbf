// The configurator's window: the service's port and poll intervals, start and stop, and the
// port in the firewall. Every command runs off the GUI thread; the status bar shows progress.
#pragma once

#include "configurator/configurator_message.h"
#include "configurator/service_values.h"

#include <QMainWindow>
#include <QTimer>
#include <functional>

namespace Ui {
class TwServConfigClass;
}
class QLabel;
class QProgressBar;

// What the window controls; the defaults are the real service on this machine.
struct ConfiguratorTarget {
    QString executable; // the service program; empty when it is not installed
    std::function<bool()> running; // the service running check; runs off the GUI thread
};
ConfiguratorTarget localServiceTarget();

class TwServConfig : public QMainWindow {
    Q_OBJECT

public:
    explicit TwServConfig(const ConfiguratorTarget &target, QWidget *parent = nullptr);
    ~TwServConfig() override;

    // True while a command (start, stop, firewall, Apply) runs.
    bool busy() const { return m_busy; }

signals:
    // Each message as it is shown.
    void messageShown(const ConfiguratorMessage &message);
    // The window finished initSystem (false: the service program is missing).
    void initialized(bool ok);
    // Apply ended; `written` tells whether the values were stored.
    void applyFinished(bool written);
    // A start, stop, open or close command ended.
    void commandFinished(bool ok);
    // The firewall buttons were refreshed for `port`.
    void firewallStateShown(int port, bool open);

private slots:
    void on_spinBox_3_valueChanged(int port);
    void on_pushButton_3_clicked();
    void checkProc();
    void startService();
    void stopService();
    void openPort();
    void closePort();
    void initSystem();
    bool loadSettings();
    bool saveSettings();

private:
    ServiceValues boxValues() const;
    void showMessage(const ConfiguratorMessage &message);
    void setBusy(bool busy, const QString &progressText = QString());
    void showServiceState(bool running);
    void refreshFirewallButtons();
    // Apply's steps after the values were written, or left alone because the service did not stop.
    void applyStopped(bool wasRunning, bool stopped, bool written, const QString &stopError);
    void applyWritten(bool wasRunning, bool written);
    void runFirewallCommand(bool open);
    // Runs a start or stop of the service off the GUI thread, showing `progress` meanwhile and
    // `failure` with the system's words when it fails.
    void runServiceCommand(
        const QString &progress, bool (*command)(const QString &, QString &), const QString &failure);

    Ui::TwServConfigClass *ui;
    ConfiguratorTarget m_target;
    QTimer m_checkTimer;
    QLabel *m_progressLabel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    bool m_busy = false;
    bool m_checkInFlight = false;
    bool m_serviceRunning = false;
};
