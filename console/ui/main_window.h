// The console's main window: the host tree with one item per computer and one child per disk,
// the event log, and the tray icon that mirrors the worst state of all monitored computers.
#pragma once

#include "console/ui/tray_status.h"

#include <QMainWindow>
#include <QSystemTrayIcon>

class DiskInfoPage;
class EventLog;
class SmartInfoPage;
class TempGraphPage;
class scandisk;
class MainWindowClass;
class QMenu;
class QTimer;
class QTreeWidgetItem;
class wait_view;

struct MainWindowOptions {
    bool startHidden = false; // started with "hide": the tray only
    bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    int hiddenStartDelayMs = 5000; // first start hidden: let the desktop's tray come up first
    int waitViewDelayMs = 10; // lets the wait view paint before the hosts are contacted
};

// The last balloon message shown (tests read it: platforms without a tray show nothing).
struct BalloonMessage {
    QString title;
    QString text;
    int icon = 0; // 1 information, 2 warning, 3 critical
    int count = 0; // balloons shown so far
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    explicit MainWindow(const MainWindowOptions &options, QWidget *parent = nullptr);
    ~MainWindow() override;

    MainWindowClass *form() const { return ui; }
    DiskInfoPage *diskInfoPage() const { return m_diskInfoPage; }
    SmartInfoPage *smartInfoPage() const { return m_smartInfoPage; }
    TempGraphPage *tempGraphPage() const { return m_tempGraphPage; }
    scandisk *scanPage() const { return m_scanPage; }
    // Writes the S.M.A.R.T. report of the selected host to `path`; false when it cannot.
    bool saveSmartReport(const QString &path) const;
    EventLog *eventLog() const { return m_eventLog; }
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }
    QMenu *trayMenu() const { return m_trayMenu; }
    const TrayState &trayState() const { return m_trayState; }
    // The picture the tray shows: a resource path, or "temperature" for the drawn read-out.
    QString trayIconSource() const { return m_trayIconSource; }
    const BalloonMessage &lastBalloon() const { return m_balloon; }
    bool waitViewVisible() const;
    // The tree item of a host, or null.
    QTreeWidgetItem *hostItem(int host) const;

    // The status evaluation: recomputes the tray state from the host table and updates the tray.
    void evaluateStatus();

signals:
    // A host's service answered an SMTP test (for the connection dialog).
    void smtpTestCompleted(int host, QString text);

public slots:
    // The disk pages (main_window_pages.cpp).
    void saveSMART();
    void show_BasicPage();
    void show_SMARTPage();
    void show_TempPage();
    void show_ScanPage();
    void startScanDisk();
    void stopScanDisk();
    void get_from_timer_complette(int host);
    void setConnectionIcon(int host);
    void write_into_LogView(int level, QString text);
    void stopMonitoring(int host);
    void startMonitoring(int host);
    void settingsUpdated(int host);
    void trayUpdate();
    void trayRestore();
    void trayHide();
    void trayClose();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void InitSystem();
    void InitSystemStep2();
    void clearEventLog();
    void saveEventLog();
    void reset_Host();
    void set_scan_On();
    void set_scan_Off();
    void show_LogPage();
    void start_servCong();
    void show_help();
    void change_temp_C_F();
    // The connection dialogs and the preferences (main_window_connections.cpp).
    void addHost();
    void loadListFromFile();
    void editHost();
    void deleteHost();
    void show_Pref_Dlg();
    // Adds the computers of a host list file and lists them in a window.
    void loadHostFile(const QString &path);
    // Removes a computer without asking (after the question of deleteHost).
    void removeConnection(int host);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void on_treeWidget_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);

private:
    void setupTray();
    void connectActions();
    void connectClient(int host);
    // Connects and enables the actions of the connection dialogs and the preferences.
    void setupConnectionActions();
    // Puts a new host into the host table and the tree and starts its first poll; its index.
    int appendHost(struct HostRecord &&record);
    void fillDiskItems(int host);
    void setDiskTemperatureText(QTreeWidgetItem *item, const struct DiskInfo &disk) const;
    void removeDiskItems(QTreeWidgetItem *item);
    int selectedHost() const;
    void updateHostActions();
    // Refreshes the page shown for the current tree item (the pages other than the event log
    // hook in here).
    void refreshCurrentPage();
    // Builds the four disk pages into the tabs before "Event Log" and connects their actions.
    void setupPages();
    // Enables the page actions for the current tree item.
    void updatePageActions();
    // The current item's kind (1 host, 2 disk, 0 none), host index and disk position.
    int selectedKind() const;
    int selectedDisk() const;

    MainWindowClass *ui;
    DiskInfoPage *m_diskInfoPage = nullptr;
    SmartInfoPage *m_smartInfoPage = nullptr;
    TempGraphPage *m_tempGraphPage = nullptr;
    scandisk *m_scanPage = nullptr;
    MainWindowOptions m_options;
    EventLog *m_eventLog;
    wait_view *m_waitView;
    QTimer *m_initTimer; // the start's second step, after the wait view or the hidden-start pause
    QSystemTrayIcon *m_trayIcon = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_trayShow = nullptr;
    QAction *m_trayHideAction = nullptr;
    QAction *m_trayClose = nullptr;
    TrayState m_trayState;
    QString m_trayIconSource;
    BalloonMessage m_balloon;
    bool m_firstInit = true;
    bool m_exiting = false;
};
