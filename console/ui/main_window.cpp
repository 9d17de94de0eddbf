// The main window: host tree updates after every exchange, status evaluation, tray and event log.
#include "console/ui/main_window.h"

#include "console/core/console_settings.h"
#include "console/core/host_record.h"
#include "console/core/smart_tcp_timer.h"
#include "console/ui/event_log.h"
#include "console/ui/host_presentation.h"
#include "console/ui/language_texts.h"
#include "console/ui/main_window_form.h"
#include "console/ui/tray_temperature_icon.h"
#include "console/ui/wait_view.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>

namespace {

const char trayBalloonTitle[] = "Orvex Tarnwatch";
const char securityVersion[] = "1.0"; // revision of the line scrambling the console speaks
// Error code of a cancelled exchange; get_from_timer_complette logs it at level 1 instead of 5.
const int cancelledCode = 10;
// After each successful exchange, samples older than this many days are erased from the host's
// temperature history.
const qint64 historyDays = 31; // temperature samples kept for the graph

// Host indices read back from item texts are checked against the current table size before any
// use.
bool validHost(int host)
{
    return host >= 0 && host < static_cast<int>(hostTable.size());
}

// Sets an item's icon and keeps its resource path in the item (pages and tests read it).
void setItemIcon(QTreeWidgetItem *item, const QString &path)
{
    item->setIcon(ColumnName, QIcon(path));
    item->setData(ColumnName, IconPathRole, path);
}

bool fahrenheit()
{
    // True when the preference temp_celsius is 1. The header text and every disk temperature text
    // go through this one test.
    return consolePreferences.temp_celsius == 1;
}

} // namespace

// Delegates with default options, which read tray availability from the system when the options
// are built.
MainWindow::MainWindow(QWidget *parent)
    : MainWindow(MainWindowOptions(), parent)
{
}

MainWindow::MainWindow(const MainWindowOptions &options, QWidget *parent)
    : QMainWindow(parent)
    , ui(new MainWindowClass)
    , m_options(options)
    , m_eventLog(new EventLog(this))
{
    ui->setupUi(this);
    // The log list shows the event log model directly, so entries added later appear without
    // further calls.
    ui->listLog->setModel(m_eventLog);
    setupPages();
    m_waitView = new wait_view(this);
    setupTray();
    connectActions();
    // The start entry is written before any host is contacted, so it is the first line of the log.
    m_eventLog->addStartEntry(consoleVersion(), QString::fromLatin1(securityVersion));
    // Sets the temperature header for the current unit before any host row exists.
    change_temp_C_F();
    updateHostActions();
    m_initTimer = new QTimer(this);
    m_initTimer->setSingleShot(true);
    connect(m_initTimer, &QTimer::timeout, this, &MainWindow::InitSystemStep2);
    // InitSystem is queued, so it runs from the event loop after the constructor returns. Its
    // single-shot timer then runs InitSystemStep2.
    QMetaObject::invokeMethod(this, "InitSystem", Qt::QueuedConnection);
}

MainWindow::~MainWindow()
{
    // The host table is not owned by the window, so its clients are disconnected from it before
    // the form is deleted.
    for (HostRecord &host : hostTable) {
        if (host.client)
            disconnect(host.client.get(), nullptr, this, nullptr);
    }
    delete ui;
}

bool MainWindow::waitViewVisible() const
{
    return m_waitView->isVisible();
}

void MainWindow::setupTray()
{
    // Show starts enabled and hide disabled, matching a window not yet restored; trayRestore and
    // trayHide swap the two.
    m_trayMenu = new QMenu(this);
    m_trayShow = m_trayMenu->addAction(QIcon(QStringLiteral(":/new/prefix1/images/tray_icon.png")),
        QStringLiteral("&Show"), this, &MainWindow::trayRestore);
    QFont bold = m_trayShow->font();
    bold.setBold(true);
    m_trayShow->setFont(bold);
    m_trayMenu->addSeparator();
    m_trayHideAction = m_trayMenu->addAction(QIcon(QStringLiteral(":/new/prefix1/images/window_warning.png")),
        QStringLiteral("&hide"), this, &MainWindow::trayHide);
    m_trayHideAction->setEnabled(false);
    m_trayClose = m_trayMenu->addAction(QIcon(QStringLiteral(":/new/prefix1/images/close.png")),
        QStringLiteral("&close"), this, &MainWindow::trayClose);
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::iconActivated);
    // Icon and tooltip are set even without a system tray, so trayIconSource and the tooltip hold
    // values either way; only showing the icon depends on availability.
    trayUpdate();
    if (m_options.trayAvailable)
        m_trayIcon->show();
}

void MainWindow::connectActions()
{
    connect(ui->actionRefresh, &QAction::triggered, this, &MainWindow::InitSystem);
    connect(ui->actionResetHost, &QAction::triggered, this, &MainWindow::reset_Host);
    connect(ui->actionMonitoringOn, &QAction::triggered, this, &MainWindow::set_scan_On);
    connect(ui->actionMonitoringOff, &QAction::triggered, this, &MainWindow::set_scan_Off);
    connect(ui->actionClearLog, &QAction::triggered, this, &MainWindow::clearEventLog);
    connect(ui->actionSaveLog, &QAction::triggered, this, &MainWindow::saveEventLog);
    connect(ui->actionLogPage, &QAction::triggered, this, &MainWindow::show_LogPage);
    connect(ui->actionServConfig, &QAction::triggered, this, &MainWindow::start_servCong);
    connect(ui->actionHelp, &QAction::triggered, this, &MainWindow::show_help);
    connect(ui->actionExit, &QAction::triggered, this, &MainWindow::trayClose);
    connect(ui->treeWidget, &QTreeWidget::currentItemChanged, this, &MainWindow::on_treeWidget_currentItemChanged);
    // The about box comes with its own page; until then its action stays disabled.
    ui->actionAbout->setEnabled(false);
    setupConnectionActions();
}

// Linear search over the top-level items by the integer in ColumnHost. Disk rows are children and
// are never matched. Returns null when no row holds that index.
QTreeWidgetItem *MainWindow::hostItem(int host) const
{
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = ui->treeWidget->topLevelItem(i);
        if (item->text(ColumnHost).toInt() == host)
            return item;
    }
    return nullptr;
}

void MainWindow::connectClient(int host)
{
    // Expects the host to have a client. Each call adds a further set of connections, so a host
    // that is connected again must first be disconnected, as InitSystemStep2 does.
    SMART_Tcp_Timer *client = hostTable[host].client.get();
    connect(client, &SMART_Tcp_Timer::getSMART_Info_completed, this, &MainWindow::get_from_timer_complette);
    connect(client, &SMART_Tcp_Timer::connecting, this, &MainWindow::setConnectionIcon);
    connect(client, &SMART_Tcp_Timer::settingsUpdated, this, &MainWindow::settingsUpdated);
    connect(client, &SMART_Tcp_Timer::smtpTestCompleted, this, &MainWindow::smtpTestCompleted);
    connect(client, &SMART_Tcp_Timer::write_into_LogView, this, &MainWindow::write_into_LogView);
}

void MainWindow::InitSystem()
{
    // Only the very first call of a hidden start waits hiddenStartDelayMs and shows no wait view.
    // Every later call, including Refresh, shows the wait view and waits waitViewDelayMs.
    if (m_options.startHidden && m_firstInit) {
        // Started at log-on: give the desktop time to bring up its tray, without blocking.
        m_firstInit = false;
        m_initTimer->start(m_options.hiddenStartDelayMs);
        return;
    }
    m_firstInit = false;
    m_waitView->showCentred();
    m_initTimer->start(m_options.waitViewDelayMs);
}

void MainWindow::InitSystemStep2()
{
    // Rebuilds the tree from scratch for every host that has a client. Old connections are dropped
    // before connectClient, so a refresh does not deliver each signal twice, and temperature
    // histories restart empty.
    ui->treeWidget->clear();
    for (int host = 0; host < static_cast<int>(hostTable.size()); ++host) {
        HostRecord &record = hostTable[host];
        if (!record.client)
            continue;
        disconnect(record.client.get(), nullptr, this, nullptr);
        record.tempHistory.clear();
        record.rangeHistory.clear();
        auto *item = new QTreeWidgetItem(ui->treeWidget);
        item->setText(ColumnName, hostItemText(record, QStringLiteral("Connecting...")));
        setItemIcon(item, QString::fromLatin1(ConnectingIconPath));
        // ColumnKind "1" marks a host row and ColumnDisk "-1" says it has no disk. Selection and
        // lookup read these texts back.
        item->setText(ColumnKind, QStringLiteral("1"));
        item->setText(ColumnHost, QString::number(host));
        item->setText(ColumnDisk, QStringLiteral("-1"));
        QFont bold = item->font(ColumnName);
        bold.setBold(true);
        item->setFont(ColumnName, bold);
        connectClient(host);
    }
    // Contact the hosts only once every item exists: a failure may complete at once.
    for (int host = 0; host < static_cast<int>(hostTable.size()); ++host) {
        HostRecord &record = hostTable[host];
        if (!record.client)
            continue;
        // Monitored hosts start an exchange. The others get the stopped icon and "Not monitoring"
        // text at once.
        if (record.monitoring)
            record.client->getSMART_Info();
        else
            stopMonitoring(host);
    }
    // With hosts, the first row is selected and the wait view stays up while any host is
    // monitored; get_from_timer_complette hides it. With no hosts, the window is restored and the
    // add-host dialog opened.
    if (ui->treeWidget->topLevelItemCount() > 0) {
        ui->treeWidget->setCurrentItem(ui->treeWidget->topLevelItem(0));
        bool anyMonitored
            = std::any_of(hostTable.begin(), hostTable.end(), [](const HostRecord &host) { return host.monitoring; });
        if (!anyMonitored)
            m_waitView->hide();
    } else {
        m_waitView->hide();
        trayRestore();
        addHost();
    }
    evaluateStatus();
}

void MainWindow::setConnectionIcon(int host)
{
    if (QTreeWidgetItem *item = hostItem(host))
        setItemIcon(item, QString::fromLatin1(ConnectingIconPath));
}

void MainWindow::removeDiskItems(QTreeWidgetItem *item)
{
    // The disk rows are detached from the host item first, then deleted.
    const QList<QTreeWidgetItem *> children = item->takeChildren();
    qDeleteAll(children);
}

// Used both when disk rows are built and when the unit changes. The stored temperature is
// converted by temperatureInUnit only for display.
void MainWindow::setDiskTemperatureText(QTreeWidgetItem *item, const DiskInfo &disk) const
{
    if (!disk.temperaturePresent)
        item->setText(ColumnTemperature, QStringLiteral("Not Supported"));
    else
        item->setText(ColumnTemperature, QString::number(temperatureInUnit(disk.temperature, fahrenheit())));
    item->setTextAlignment(ColumnTemperature, Qt::AlignCenter);
}

// Appends one child per disk in disk order, so child position equals disk index, which ColumnDisk
// also holds. Every disk with a temperature adds a sample with the same timestamp to tempHistory.
// The host item must exist; get_from_timer_complette checks it first.
void MainWindow::fillDiskItems(int host)
{
    HostRecord &record = hostTable[host];
    QTreeWidgetItem *parent = hostItem(host);
    const QDateTime now = QDateTime::currentDateTime();
    // Log lines name the host by its address when one is set, else by its host name.
    const QString address = record.address.isNull() ? record.hostName : record.address.toString();
    for (int i = 0; i < record.disks.size(); ++i) {
        const DiskInfo &disk = record.disks[i];
        auto *item = new QTreeWidgetItem(parent);
        item->setText(ColumnKind, QStringLiteral("2"));
        item->setText(ColumnHost, QString::number(host));
        item->setText(ColumnDisk, QString::number(i));
        // smartState below 1 means no S.M.A.R.T. data. Health 2 and 3 write a log line on every
        // exchange that reports them.
        if (disk.smartState < 1) {
            // No S.M.A.R.T. data: the status-0 picture keeps the row aligned and says so.
            setItemIcon(item, diskStatusIconPath(0));
        } else {
            setItemIcon(item, diskStatusIconPath(disk.healthStatus));
            if (disk.healthStatus == 2)
                write_into_LogView(2, QStringLiteral("(%1) Status: WARNING").arg(address));
            else if (disk.healthStatus == 3)
                write_into_LogView(3, QStringLiteral("(%1) Status: ALARM").arg(address));
        }
        // A disk that reports no model (a controller's virtual disk) still gets a readable row.
        item->setText(ColumnName, disk.model.trimmed().isEmpty() ? QStringLiteral("Disk %1").arg(i) : disk.model);
        setDiskTemperatureText(item, disk);
        if (disk.temperaturePresent)
            record.tempHistory.append({ now, i, disk.temperature });
    }
    // Expanded only when there are disk rows to show.
    parent->setExpanded(!record.disks.isEmpty());
}

void MainWindow::get_from_timer_complette(int host)
{
    // The first completion hides the wait view, even for an index outside the table.
    m_waitView->hide();
    if (!validHost(host))
        return;
    HostRecord &record = hostTable[host];
    // The poll timer runs on even when the host has no tree item, so polling never stops.
    if (record.monitoring && record.client)
        record.client->startPollTimer(record.pollInterval);
    QTreeWidgetItem *item = hostItem(host);
    if (!item || !record.client)
        return;
    // Old disk rows are removed on both outcomes, so a failed exchange leaves the host with none.
    removeDiskItems(item);
    // Zero means success. Any other code is logged: the cancelled code 10 at level 1, everything
    // else at level 5.
    const int code = record.client->lastError();
    if (code == 0) {
        setItemIcon(item, hostStatusIconPath(record.hostStatus));
        item->setText(ColumnName, hostItemText(record, record.computerName));
        fillDiskItems(host);
        // Erases in one remove_if pass; for example, a sample taken 32 days ago is dropped and one
        // from 30 days ago kept.
        const QDateTime oldest = QDateTime::currentDateTime().addDays(-historyDays);
        auto &history = record.tempHistory;
        history.erase(std::remove_if(history.begin(), history.end(),
                          [&](const TempSample &sample) { return sample.time < oldest; }),
            history.end());
    } else {
        // This computer is logged as "My Computer"; other hosts use hostTreeName.
        const QString name = record.kind == HostThisComputer ? QStringLiteral("My Computer") : hostTreeName(record);
        write_into_LogView(
            code == cancelledCode ? 1 : 5, QStringLiteral("(%1) %2").arg(name, record.client->lastErrorText()));
        setItemIcon(item, QString::fromLatin1(DisconnectedIconPath));
        item->setText(ColumnName, hostItemText(record, QStringLiteral("Not connected")));
    }
    evaluateStatus();
    // The page is refreshed only while some item is current.
    if (ui->treeWidget->currentItem())
        refreshCurrentPage();
}

void MainWindow::write_into_LogView(int level, QString text)
{
    m_eventLog->addEntry(level, text);
}

// Clears the cached disks and gives the row the stopped look, but does not stop the client's
// timer; set_scan_Off and settingsUpdated do that. The On and Off actions are switched whatever
// row is selected.
void MainWindow::stopMonitoring(int host)
{
    if (!validHost(host))
        return;
    HostRecord &record = hostTable[host];
    record.disks.clear();
    if (QTreeWidgetItem *item = hostItem(host)) {
        removeDiskItems(item);
        setItemIcon(item, QString::fromLatin1(StoppedIconPath));
        item->setText(ColumnName, hostItemText(record, QStringLiteral("Not monitoring")));
    }
    ui->actionMonitoringOn->setEnabled(true);
    ui->actionMonitoringOff->setEnabled(false);
}

void MainWindow::startMonitoring(int host)
{
    // Ignores out-of-range hosts and hosts without a client. The actions switch to the monitoring
    // state right after the client's reset_Host.
    if (!validHost(host) || !hostTable[host].client)
        return;
    hostTable[host].client->reset_Host();
    ui->actionMonitoringOn->setEnabled(false);
    ui->actionMonitoringOff->setEnabled(true);
}

// Runs when a host reports changed settings. The timer stops first, so no poll runs before the
// port is taken over. Only a servicePort in 1..65535 replaces the port; 0 or 70000 keep the old
// one. Then monitoring resumes or stays stopped per the flag.
void MainWindow::settingsUpdated(int host)
{
    if (!validHost(host) || !hostTable[host].client)
        return;
    HostRecord &record = hostTable[host];
    record.client->stopTimer();
    if (record.servicePort > 0 && record.servicePort <= 65535)
        record.port = static_cast<quint16>(record.servicePort);
    if (record.monitoring)
        startMonitoring(host);
    else
        stopMonitoring(host);
}

void MainWindow::evaluateStatus()
{
    // Recomputes the whole tray state from all hosts and the preferences. Callers run it after any
    // change to the table or to a host's status.
    m_trayState = evaluateTrayState(hostTable, consolePreferences);
    trayUpdate();
}

void MainWindow::trayUpdate()
{
    m_trayIcon->setToolTip(m_trayState.trayToolTip);
    // A negative trayTemperature means no read-out, so the status picture is used. Otherwise a
    // temperature icon is drawn and the source is recorded as "temperature".
    if (m_trayState.trayTemperature < 0) {
        m_trayIconSource = trayPixmapPath(m_trayState.trayStatus, anyDiskWithAttributes(hostTable));
        m_trayIcon->setIcon(QIcon(m_trayIconSource));
    } else {
        m_trayIconSource = QStringLiteral("temperature");
        const int colour = trayColourIndex(m_trayState.trayStatus, consolePreferences);
        m_trayIcon->setIcon(QIcon(drawTrayTemperature(m_trayState.trayTemperature, colour)));
    }
    if (!m_trayState.popupText.isEmpty()) {
        // Status is clamped to 1..3 to index the three message icons: status 0 shows Information,
        // and 5 shows Critical. The balloon is recorded and counted even when no tray can show it.
        const int level = qBound(1, m_trayState.trayStatus, 3);
        const QSystemTrayIcon::MessageIcon icons[]
            = { QSystemTrayIcon::Information, QSystemTrayIcon::Warning, QSystemTrayIcon::Critical };
        m_balloon.title = QString::fromLatin1(trayBalloonTitle);
        m_balloon.text = m_trayState.popupText;
        m_balloon.icon = level;
        ++m_balloon.count;
        if (m_options.trayAvailable)
            m_trayIcon->showMessage(m_balloon.title, m_balloon.text, icons[level - 1]);
    }
}

void MainWindow::trayRestore()
{
    show();
    // Clears only the minimized flag, so a maximized state is kept.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    activateWindow();
    raise();
    m_trayShow->setEnabled(false);
    m_trayHideAction->setEnabled(true);
}

void MainWindow::trayHide()
{
    hide();
    m_trayShow->setEnabled(true);
    m_trayHideAction->setEnabled(false);
}

void MainWindow::trayClose()
{
    // Lets closeEvent tell a real exit from the window's close button.
    m_exiting = true;
    close();
}

void MainWindow::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        trayRestore();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Without a tray there would be no way back to a hidden window: closing then exits.
    if (!m_exiting && m_options.trayAvailable) {
        event->ignore();
        trayHide();
        return;
    }
    // On exit, settings and window position are saved before the tray icon is hidden and the
    // application quits.
    saveSettings();
    savePosition(geometry());
    m_trayIcon->hide();
    event->accept();
    QCoreApplication::quit();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The hide runs through a queued call, after this event has returned.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_options.trayAvailable)
        QMetaObject::invokeMethod(this, "trayHide", Qt::QueuedConnection);
}

void MainWindow::clearEventLog()
{
    m_eventLog->clear();
}

void MainWindow::saveEventLog()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save File"),
        QDir::home().filePath(QStringLiteral("Events.txt")), QStringLiteral("Event log info (*.txt)"));
    // A cancelled file dialog returns an empty path, and nothing happens.
    if (path.isEmpty())
        return;
    QFile file(path);
    const QString title = uiText(86, "Orvex Hard Disk Monitor");
    // The file is truncated first. Failing to open, write or flush all lead to the same warning.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(m_eventLog->savedText().toUtf8()) < 0
        || !file.flush()) {
        QMessageBox::warning(this, title, QStringLiteral("Unable to create Event log info file\n") + path);
        return;
    }
    QMessageBox::information(this, title, QStringLiteral("Event log info file was saved like\n") + path);
}

int MainWindow::selectedHost() const
{
    QTreeWidgetItem *item = ui->treeWidget->currentItem();
    if (!item)
        return -1;
    // Disk rows carry their host's index too, so a selected disk yields its host. Returns -1 with
    // no selection or an index outside the table.
    const int host = item->text(ColumnHost).toInt();
    return validHost(host) ? host : -1;
}

void MainWindow::reset_Host()
{
    const int host = selectedHost();
    // Reset reaches only monitored hosts that have a client.
    if (host >= 0 && hostTable[host].monitoring && hostTable[host].client)
        hostTable[host].client->reset_Host();
}

void MainWindow::set_scan_On()
{
    const int host = selectedHost();
    if (host < 0)
        return;
    // The flag is set first, so a later InitSystemStep2 polls this host too.
    hostTable[host].monitoring = true;
    startMonitoring(host);
}

void MainWindow::set_scan_Off()
{
    const int host = selectedHost();
    if (host < 0)
        return;
    HostRecord &record = hostTable[host];
    record.monitoring = false;
    // The client's timer stops before the row changes. The tray is re-evaluated because the host's
    // monitoring flag changed.
    if (record.client)
        record.client->stopTimer();
    stopMonitoring(host);
    evaluateStatus();
}

void MainWindow::show_LogPage()
{
    ui->tabWidget->setCurrentWidget(ui->tabLog);
}

void MainWindow::start_servCong()
{
    // Looks for TwServConfig next to the running program. A failed start is written to the log at
    // level 5, not shown in a box.
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("TwServConfig"));
    if (!QProcess::startDetached(program, {}))
        write_into_LogView(5, QStringLiteral("Unable to start %1").arg(program));
}

void MainWindow::show_help()
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tarnwatch.pdf"));
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void MainWindow::change_temp_C_F()
{
    QTreeWidgetItem *header = ui->treeWidget->headerItem();
    header->setText(ColumnTemperature, fahrenheit() ? uiText(2, "°F") : uiText(1, "°C"));
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = ui->treeWidget->topLevelItem(i);
        const int host = item->text(ColumnHost).toInt();
        if (!validHost(host))
            continue;
        // Rows and disks are matched by position, and the loop stops at the shorter of the two
        // lists.
        for (int d = 0; d < item->childCount() && d < hostTable[host].disks.size(); ++d)
            setDiskTemperatureText(item->child(d), hostTable[host].disks[d]);
    }
    refreshCurrentPage();
}

void MainWindow::on_treeWidget_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    Q_UNUSED(current);
    Q_UNUSED(previous);
    updateHostActions();
    refreshCurrentPage();
}

void MainWindow::updateHostActions()
{
    const int host = selectedHost();
    const bool selected = host >= 0;
    // With no selection host is -1, and && stops before hostTable[-1] is read.
    ui->actionResetHost->setEnabled(selected && hostTable[host].monitoring);
    ui->actionMonitoringOn->setEnabled(selected && !hostTable[host].monitoring);
    ui->actionMonitoringOff->setEnabled(selected && hostTable[host].monitoring);
    updatePageActions();
}
