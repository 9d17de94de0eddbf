// The main window against real services: the simulated file server as "My Computer", the
// failing-drive desktop, and a port where nothing listens. Each case saves a picture of the
// window under the build's screenshots folder.
#include "console/console_test_support.h"
#include "console/core/console_settings.h"
#include "console/core/exchange_errors.h"
#include "console/main_window_support.h"
#include "console/ui/event_log.h"
#include "console/ui/host_presentation.h"
#include "console/ui/language_texts.h"
#include "console/ui/main_window.h"
#include "console/ui/main_window_form.h"
#include "support/service_process.h"

#include <QAction>
#include <QDir>
#include <QHostInfo>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Distinct loopback addresses let the tree, the log and the balloon tell the failing host from the
// dead one, although both run on this machine.
const QString failingAddress = QStringLiteral("127.0.0.2");
const QString deadAddress = QStringLiteral("127.0.0.3");

// Reads the resource path kept under IconPathRole in the name column, so tests compare icon paths
// instead of pixmaps.
QString iconOf(QTreeWidgetItem *item)
{
    return item->data(ColumnName, IconPathRole).toString();
}

// Creates the screenshot folder first, because saving into a missing folder fails. The save result
// is ignored.
void saveScreenshot(QWidget *widget, const QString &name)
{
    QDir().mkpath(TARNWATCH_SCREENSHOT_DIR);
    widget->grab().save(QStringLiteral(TARNWATCH_SCREENSHOT_DIR "/%1.png").arg(name));
}

// Level and text must both match. The message must follow a space, so it has to be a whole
// trailing part of the entry text and not the tail of a longer word.
bool logHas(const EventLog *log, int level, const QString &message)
{
    for (const EventLogEntry &entry : log->entries()) {
        if (entry.level == level && entry.text.endsWith(QLatin1Char(' ') + message))
            return true;
    }
    return false;
}

} // namespace

// Two services are started once per suite and shared: the file server and the failing drive. The
// dead host needs no process, only a port with nothing listening. Each test builds its own host
// table and window.
class MainWindowHosts : public HostTableTest {
protected:
    // Both processes are started before either is awaited, so their start-ups overlap. Each wait
    // allows 90 seconds for the ready greeting, and a failed start prints the process output.
    static void SetUpTestSuite()
    {
        s_server = new ServiceProcess(QStringLiteral("server.json"));
        s_failing = new ServiceProcess(QStringLiteral("failing-drive.json"));
        ASSERT_TRUE(s_server->start()) << s_server->output().constData();
        ASSERT_TRUE(s_failing->start()) << s_failing->output().constData();
        ASSERT_FALSE(waitForReadyGreeting(s_server->port(), 90000).isEmpty());
        ASSERT_FALSE(waitForReadyGreeting(s_failing->port(), 90000).isEmpty());
    }
    // Stops and deletes both services, then clears both pointers.
    static void TearDownTestSuite()
    {
        for (ServiceProcess *service : { s_server, s_failing }) {
            service->stop();
            delete service;
        }
        s_server = s_failing = nullptr;
    }

    void SetUp() override
    {
        HostTableTest::SetUp();
        // Settings saved on exit go to a throw-away user hive.
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        setDefaultPreferences();
        // The text table is emptied before loadLanguage(0), so texts come from a fresh load rather
        // than from a table left by another test.
        languageTexts.clear();
        loadLanguage(0);
    }
    void TearDown() override
    {
        // The window goes first, while the host table still holds its entries. Preferences are
        // reset afterwards because tests here change temp_celsius, show_temp and the tray indexes.
        m_window.reset();
        HostTableTest::TearDown();
        setDefaultPreferences();
    }

    // Adds a host of the given kind with one port used both for connecting and as the service
    // port.
    static void addHostOn(int kind, const QString &address, quint16 port)
    {
        HostRecord host;
        host.kind = kind;
        host.address = QHostAddress(address);
        host.port = port;
        host.servicePort = port;
        addHost(std::move(host));
    }

    // The three hosts: server ("My Computer"), failing drive, dead port.
    void addThreeHosts()
    {
        // Order matters, because tests use index 0 for the server, 1 for the failing drive and 2
        // for the dead port. freePort gives a port with nothing listening, so the third host's
        // connection is refused.
        addHostOn(HostThisComputer, QStringLiteral("127.0.0.1"), s_server->port());
        addHostOn(HostByAddress, failingAddress, s_failing->port());
        addHostOn(HostByAddress, deadAddress, ServiceProcess::freePort());
    }

    // The tray stays off unless a test needs its menu. A zero wait-view delay and trayRestore show
    // the window at once, at a fixed size for the screenshots.
    MainWindow *openWindow(bool trayAvailable = false)
    {
        MainWindowOptions options;
        options.trayAvailable = trayAvailable;
        options.waitViewDelayMs = 0;
        m_window = std::make_unique<MainWindow>(options);
        m_window->resize(1000, 560);
        m_window->trayRestore();
        return m_window.get();
    }

    // Waits until every monitored host has finished its exchange after the window's start.
    bool waitForAllHosts(int timeoutMs = 60000) { return ::waitForAllHosts(*m_window, timeoutMs); }

    static ServiceProcess *s_server;
    static ServiceProcess *s_failing;
    QTemporaryDir m_config;
    std::unique_ptr<MainWindow> m_window;
};

// Static members are defined outside the class and stay null until the suite starts.
ServiceProcess *MainWindowHosts::s_server = nullptr;
ServiceProcess *MainWindowHosts::s_failing = nullptr;

TEST_F(MainWindowHosts, ThreeHostsShowTheirStatesInTreeLogAndTray)
{
    addThreeHosts();
    MainWindow *window = openWindow();
    // Tree, log and tray are in their final state only after every host has finished its first
    // exchange, and by then the wait view is gone.
    ASSERT_TRUE(waitForAllHosts());
    QTreeWidget *tree = window->form()->treeWidget;
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_FALSE(window->waitViewVisible());
    // The services run on this machine, so each host reports the local host name as its computer
    // name.
    const QString computerName = QHostInfo::localHostName();

    // The file server: OK, every disk a child with its model and temperature.
    const HostRecord &server = hostTable[0];
    QTreeWidgetItem *serverItem = window->hostItem(0);
    EXPECT_EQ(serverItem->text(ColumnName), QStringLiteral("My Computer (%1)").arg(computerName));
    EXPECT_EQ(iconOf(serverItem), ":/new/prefix1/images/ws_ok_small.png");
    // The "My Computer" host is bold and expanded, with one child per disk in the order of
    // server.disks.
    EXPECT_TRUE(serverItem->font(ColumnName).bold());
    EXPECT_TRUE(serverItem->isExpanded());
    ASSERT_GE(server.disks.size(), 7);
    ASSERT_EQ(serverItem->childCount(), server.disks.size());
    int okIcons = 0, notSupported = 0;
    for (int i = 0; i < serverItem->childCount(); ++i) {
        QTreeWidgetItem *child = serverItem->child(i);
        const DiskInfo &disk = server.disks[i];
        // A disk without a model is labelled "Disk" plus its index. ColumnKind "2" marks a disk
        // row, and ColumnDisk holds the index.
        EXPECT_EQ(child->text(ColumnName), disk.model.isEmpty() ? QStringLiteral("Disk %1").arg(i) : disk.model);
        EXPECT_EQ(child->text(ColumnKind), "2");
        EXPECT_EQ(child->text(ColumnDisk), QString::number(i));
        if (disk.temperaturePresent) {
            EXPECT_EQ(child->text(ColumnTemperature), QString::number(disk.temperature)) << i;
        } else {
            EXPECT_EQ(child->text(ColumnTemperature), "Not Supported") << i;
            ++notSupported;
        }
        // Any smartState of 1 or more shows the OK drive icon, and 0 shows the no-SMART icon.
        if (disk.smartState >= 1) {
            EXPECT_EQ(iconOf(child), ":/new/prefix1/images/harddisk_Ok.png") << i;
            ++okIcons;
        } else {
            EXPECT_EQ(iconOf(child), ":/new/prefix1/images/harddisk_NoSMART.png") << i;
        }
    }
    EXPECT_GE(okIcons, 6);
    EXPECT_GE(notSupported, 1); // the drive whose data read hangs, and the virtual disk
    // Every temperature of this poll joins the 30-day history (next to the service's own).
    int polled = 0;
    // Counts samples younger than 120 seconds; each comparison adds 1 or 0. The service's older
    // history is left out of the count.
    for (const TempSample &sample : server.tempHistory)
        polled += sample.time.secsTo(QDateTime::currentDateTime()) < 120;
    // Expects at least one fresh sample for every disk that reported a temperature.
    EXPECT_GE(polled, server.disks.size() - notSupported);

    // The failing drive: ALARM on host and disk, 68 °C, logged.
    QTreeWidgetItem *failingItem = window->hostItem(1);
    // A host by address is named by its address, with the computer name in brackets.
    EXPECT_EQ(failingItem->text(ColumnName), QStringLiteral("%1 (%2)").arg(failingAddress, computerName));
    EXPECT_EQ(iconOf(failingItem), ":/new/prefix1/images/ws_al_small.png");
    ASSERT_EQ(failingItem->childCount(), 1);
    EXPECT_EQ(iconOf(failingItem->child(0)), ":/new/prefix1/images/harddisk_Alr.png");
    EXPECT_EQ(failingItem->child(0)->text(ColumnTemperature), "68");
    // The alarm is logged at level 3.
    EXPECT_TRUE(logHas(window->eventLog(), 3, QStringLiteral("(%1) Status: ALARM").arg(failingAddress)));

    // The dead port: not connected, its error in the log.
    QTreeWidgetItem *deadItem = window->hostItem(2);
    // The refused host has no children and shows the disconnected icon. Its level-5 entry carries
    // the refused-connection text.
    EXPECT_EQ(deadItem->text(ColumnName), QStringLiteral("%1 (Not connected)").arg(deadAddress));
    EXPECT_EQ(iconOf(deadItem), ":/new/prefix1/images/disconnected.png");
    EXPECT_EQ(deadItem->childCount(), 0);
    EXPECT_TRUE(logHas(window->eventLog(), 5, QStringLiteral("(%1) %2").arg(deadAddress, connectionRefusedText())));

    // The start entry stays at the bottom of the log.
    EXPECT_EQ(window->eventLog()->entries().back().toolTip, "Start");

    // Tray: ALARM, with both reasons in the balloon.
    EXPECT_EQ(window->trayState().trayStatus, 3);
    // With one monitored host in alarm, the tray shows ALARM and the red icon even though the
    // server is OK and another host is disconnected.
    EXPECT_EQ(window->trayIcon()->toolTip(), "ALARM");
    EXPECT_EQ(window->trayIconSource(), ":/new/prefix1/images/secure_red.png");
    EXPECT_EQ(window->lastBalloon().title, "Orvex Tarnwatch");
    EXPECT_EQ(window->lastBalloon().icon, 3);
    // The balloon has one line per host that is not OK, in table order and joined by a newline.
    // The OK server has no line.
    EXPECT_EQ(window->lastBalloon().text,
        QStringLiteral("Computer (%1) ALARM\nComputer (%2) Disconnected").arg(failingAddress, deadAddress));

    // Every monitored host is polled again later.
    for (const HostRecord &host : hostTable)
        EXPECT_TRUE(host.client->pollTimerActive());
    // Expands every host so the screenshot shows all disk rows.
    tree->expandAll();
    saveScreenshot(window, "main_window_three_hosts");

    // Fahrenheit: the header and every temperature change unit.
    consolePreferences.temp_celsius = 1;
    // change_temp_C_F re-reads temp_celsius. The header turns to °F, and 68 becomes 154, because
    // 68 × 9 / 5 + 32 = 154.4 and the fraction is dropped.
    window->change_temp_C_F();
    EXPECT_EQ(tree->headerItem()->text(ColumnTemperature), "°F");
    EXPECT_EQ(failingItem->child(0)->text(ColumnTemperature), "154");
    tree->setCurrentItem(failingItem->child(0));
    saveScreenshot(window, "main_window_fahrenheit");
}

TEST_F(MainWindowHosts, MonitoringOffStopsTheHostAndClearsItsAlarm)
{
    addThreeHosts();
    MainWindow *window = openWindow();
    ASSERT_TRUE(waitForAllHosts());
    QTreeWidget *tree = window->form()->treeWidget;

    // set_scan_Off acts on the current item, so the dead host is selected first. The Off action is
    // enabled while that host is monitored.
    tree->setCurrentItem(window->hostItem(2));
    EXPECT_TRUE(window->form()->actionMonitoringOff->isEnabled());
    window->set_scan_Off();
    QTreeWidgetItem *deadItem = window->hostItem(2);
    // Turning monitoring off renames and re-icons the item and logs a cancelled entry at level 1.
    // It also stops the poll timer and swaps the Off and On actions.
    EXPECT_EQ(deadItem->text(ColumnName), QStringLiteral("%1 (Not monitoring)").arg(deadAddress));
    EXPECT_EQ(iconOf(deadItem), ":/new/prefix1/images/ws_stop_small.png");
    EXPECT_TRUE(logHas(window->eventLog(), 1, QStringLiteral("(%1) %2").arg(deadAddress, cancelledText())));
    EXPECT_FALSE(hostTable[2].client->pollTimerActive());
    EXPECT_TRUE(window->form()->actionMonitoringOn->isEnabled());
    EXPECT_FALSE(window->form()->actionMonitoringOff->isEnabled());
    // Only the failing drive is left to raise the tray.
    EXPECT_EQ(window->trayState().trayStatus, 3);
    // The dead host's Disconnected line leaves the popup text, and only the failing host's alarm
    // remains.
    EXPECT_EQ(window->trayState().popupText, QStringLiteral("Computer (%1) ALARM").arg(failingAddress));

    tree->setCurrentItem(window->hostItem(1));
    // With the failing host also off, only the OK server is monitored, so the tray returns to the
    // OK text and icon.
    window->set_scan_Off();
    EXPECT_EQ(window->trayState().trayStatus, 1);
    EXPECT_EQ(window->trayIcon()->toolTip(), "Everything is OK");
    EXPECT_EQ(window->trayIconSource(), ":/new/prefix1/images/secure_apply.png");
    saveScreenshot(window, "main_window_monitoring_off");

    // On again: a reset exchange brings the disk back.
    window->set_scan_On();
    // set_scan_On acted on host 1, which is still current. Its exchange starts over, and the alarm
    // icon and disk child come back.
    ASSERT_TRUE(waitForAllHosts());
    EXPECT_EQ(iconOf(window->hostItem(1)), ":/new/prefix1/images/ws_al_small.png");
    EXPECT_EQ(window->hostItem(1)->childCount(), 1);
}

TEST_F(MainWindowHosts, TrayShowsTheTrayDiskTemperature)
{
    addHostOn(HostByAddress, failingAddress, s_failing->port());
    // show_temp 3, with host 0 and device 0, makes the tray draw that disk's temperature. The icon
    // source is then "temperature" rather than a resource path, while the status and tool tip
    // still report the alarm.
    consolePreferences.show_temp = 3;
    consolePreferences.id_host_tray = 0;
    consolePreferences.id_device_tray = 0;
    MainWindow *window = openWindow();
    ASSERT_TRUE(waitForAllHosts());
    EXPECT_EQ(window->trayState().trayStatus, 3);
    EXPECT_EQ(window->trayState().trayTemperature, 68);
    EXPECT_EQ(window->trayIconSource(), "temperature");
    EXPECT_EQ(window->trayIcon()->toolTip(), "ALARM");
    // The 16-pixel icon is drawn eight times larger on a dark sheet so that the saved picture can
    // be read.
    const QPixmap tray = window->trayIcon()->icon().pixmap(16, 16);
    EXPECT_FALSE(tray.isNull());
    QPixmap sheet(16 * 8, 16 * 8);
    sheet.fill(QColor(60, 63, 65));
    QPainter painter(&sheet);
    painter.drawPixmap(sheet.rect(), tray);
    painter.end();
    QDir().mkpath(TARNWATCH_SCREENSHOT_DIR);
    sheet.save(QStringLiteral(TARNWATCH_SCREENSHOT_DIR "/main_window_tray_temperature.png"));
    saveScreenshot(window, "main_window_one_failing_host");
}

TEST_F(MainWindowHosts, HidesToTrayOnCloseAndMinimiseAndComesBack)
{
    addHostOn(HostByAddress, deadAddress, ServiceProcess::freePort());
    // The tray is enabled here because hiding on close and on minimise depends on it.
    MainWindow *window = openWindow(true);
    ASSERT_TRUE(waitForAllHosts());
    QMenu *menu = window->trayMenu();
    const QList<QAction *> actions = menu->actions();
    // The menu holds Show, a separator, hide and close. Show is disabled while the window is
    // visible.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "&Show");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "&hide");
    EXPECT_EQ(actions[3]->text(), "&close");
    EXPECT_FALSE(actions[0]->isEnabled());

    // close returns false because the close is refused and the window only hides, which in turn
    // enables Show.
    EXPECT_FALSE(window->close()); // only hidden
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(actions[0]->isEnabled());
    // A double click on the tray icon shows the window again and disables Show.
    window->iconActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(actions[0]->isEnabled());

    window->showMinimized();
    // Minimising hides the window later, through the event loop, so the check retries for up to 5
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
    EXPECT_TRUE(actions[0]->isEnabled());
    // trayRestore both shows the window and clears its minimised state.
    window->trayRestore();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
}

TEST_F(MainWindowHosts, RefreshRebuildsTheTreeAndPollsAgain)
{
    addHostOn(HostByAddress, failingAddress, s_failing->port());
    MainWindow *window = openWindow();
    ASSERT_TRUE(waitForAllHosts());
    // Counts level-3 entries, and there is one alarm after the first exchange.
    const int alarms = std::count_if(window->eventLog()->entries().begin(), window->eventLog()->entries().end(),
        [](const EventLogEntry &entry) { return entry.level == 3; });
    EXPECT_EQ(alarms, 1);
    // Refresh rebuilds the tree with the same single host and its disk. Its completed exchange
    // logs the alarm a second time.
    window->form()->actionRefresh->trigger();
    ASSERT_TRUE(waitForAllHosts());
    EXPECT_EQ(window->form()->treeWidget->topLevelItemCount(), 1);
    EXPECT_EQ(window->hostItem(0)->childCount(), 1);
    // The alarm is logged again on every completed exchange while it lasts.
    const int after = std::count_if(window->eventLog()->entries().begin(), window->eventLog()->entries().end(),
        [](const EventLogEntry &entry) { return entry.level == 3; });
    EXPECT_EQ(after, 2);
}

TEST_F(MainWindowHosts, HiddenStartWaitsWithoutBlockingAndShowsNoWaitView)
{
    addHostOn(HostByAddress, failingAddress, s_failing->port());
    MainWindowOptions options;
    options.startHidden = true;
    // The start is queued behind a 300 ms delay. After 50 ms the tree is still empty and no wait
    // view shows. A total under 290 ms shows that the wait was not stretched by start-up work.
    options.hiddenStartDelayMs = 300;
    m_window = std::make_unique<MainWindow>(options);
    QElapsedTimer timer;
    timer.start();
    QTest::qWait(50); // the start is queued: the event loop keeps running meanwhile
    EXPECT_LT(timer.elapsed(), 290);
    EXPECT_EQ(m_window->form()->treeWidget->topLevelItemCount(), 0);
    EXPECT_FALSE(m_window->waitViewVisible());
    ASSERT_TRUE(waitForAllHosts());
    // The window stays hidden after the hosts finish, yet the host item and the tray already carry
    // the alarm.
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(iconOf(m_window->hostItem(0)), ":/new/prefix1/images/ws_al_small.png");
    EXPECT_EQ(m_window->trayState().trayStatus, 3);
}

TEST_F(MainWindowHosts, WithoutHostsTheWindowComesUpWithTheNoDataTray)
{
    MainWindowOptions options;
    options.startHidden = true;
    // With no hosts, the window shows itself despite startHidden, so the check retries for up to 5
    // seconds.
    options.hiddenStartDelayMs = 0;
    m_window = std::make_unique<MainWindow>(options);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isVisible(), 5000);
    EXPECT_FALSE(m_window->waitViewVisible());
    // Without data the tray shows the help icon, the OK tool tip and an empty popup. The log holds
    // one entry: the start line with the console version.
    EXPECT_EQ(m_window->trayIconSource(), ":/new/prefix1/images/secure_help.png");
    EXPECT_EQ(m_window->trayIcon()->toolTip(), "Everything is OK");
    EXPECT_EQ(m_window->trayState().popupText, "");
    ASSERT_EQ(m_window->eventLog()->rowCount(), 1);
    EXPECT_TRUE(m_window->eventLog()->entries().front().text.contains(
        QStringLiteral("Started Orvex Disk Monitor %1, security version").arg(consoleVersion())));
    m_window->resize(700, 400);
    saveScreenshot(m_window.get(), "main_window_no_hosts");
}
