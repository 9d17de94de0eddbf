// The disk pages inside the main window against the real service: the tabs in order, each
// page following the tree's current item, the page actions, and the saved S.M.A.R.T. report.
#include "console/console_test_support.h"
#include "console/core/console_settings.h"
#include "console/ui/disk_info_page.h"
#include "console/ui/graph_widget.h"
#include "console/ui/language_texts.h"
#include "console/ui/main_window.h"
#include "console/ui/main_window_form.h"
#include "console/ui/scandisk.h"
#include "console/ui/smart_info_page.h"
#include "console/ui/temp_graph_page.h"
#include "support/service_process.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Creates the folder before grabbing. The result of save is ignored, so a failed picture does not
// fail the test.
void saveScreenshot(QWidget *widget, const QString &name)
{
    QDir().mkpath(TARNWATCH_SCREENSHOT_DIR);
    widget->grab().save(QStringLiteral(TARNWATCH_SCREENSHOT_DIR "/%1.png").arg(name));
}

} // namespace

// The failing-drive service is started once for the whole suite and shared by its tests. Each test
// gets its own settings folder and window.
class MainWindowPages : public HostTableTest {
protected:
    // Waits up to 90 seconds for the service's ready greeting. An empty reply means it never came,
    // and the suite stops.
    static void SetUpTestSuite()
    {
        s_failing = new ServiceProcess(QStringLiteral("failing-drive.json"));
        ASSERT_TRUE(s_failing->start()) << s_failing->output().constData();
        ASSERT_FALSE(waitForReadyGreeting(s_failing->port(), 90000).isEmpty());
    }
    // Stops and frees the shared service, then clears the pointer so that no later code sees a
    // deleted object.
    static void TearDownTestSuite()
    {
        s_failing->stop();
        delete s_failing;
        s_failing = nullptr;
    }
    // Points XDG_CONFIG_HOME at the temporary folder and resets preferences. It then reloads
    // language 0 into an emptied text table, so page texts do not depend on an earlier test.
    void SetUp() override
    {
        HostTableTest::SetUp();
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        setDefaultPreferences();
        languageTexts.clear();
        loadLanguage(0);
    }
    void TearDown() override
    {
        // The window is destroyed before the host table is reset. Preferences return to defaults
        // afterwards, because this test changes temp_celsius.
        m_window.reset();
        HostTableTest::TearDown();
        setDefaultPreferences();
    }

    static ServiceProcess *s_failing;
    QTemporaryDir m_config;
    std::unique_ptr<MainWindow> m_window;
};

ServiceProcess *MainWindowPages::s_failing = nullptr;

TEST_F(MainWindowPages, PagesFollowTheTreeAndSaveTheReport)
{
    // One host by address, whose port and servicePort both come from the shared service.
    HostRecord host;
    host.kind = HostByAddress;
    host.address = QHostAddress(QStringLiteral("127.0.0.2"));
    host.port = host.servicePort = s_failing->port();
    addHost(std::move(host));
    MainWindowOptions options;
    options.trayAvailable = false;
    options.waitViewDelayMs = 0;
    m_window = std::make_unique<MainWindow>(options);
    MainWindow *window = m_window.get();
    window->resize(1200, 700);
    window->trayRestore();
    QElapsedTimer timer;
    timer.start();
    // Waits up to 60 seconds, letting events run, until host 0 has an item with at least one disk
    // child. The asserts below stop the test if that never happens.
    while (timer.elapsed() < 60000 && (!window->hostItem(0) || window->hostItem(0)->childCount() == 0))
        QTest::qWait(20);
    QTreeWidgetItem *hostItem = window->hostItem(0);
    ASSERT_TRUE(hostItem);
    ASSERT_EQ(hostItem->childCount(), 1);

    QTabWidget *tabs = window->form()->tabWidget;
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    // The tabs must appear in exactly this order.
    EXPECT_EQ(titles, QStringList({ "Disk Info", "SMART Info", "Temperature Graph", "Scan Disk", "Event Log" }));

    QTreeWidget *tree = window->form()->treeWidget;
    // With the host item current, the page shows the computer status. Scanning is disabled because
    // no disk is chosen, but saving the report is already allowed.
    tree->setCurrentItem(hostItem);
    EXPECT_EQ(window->diskInfoPage()->statusText(), "Status: ALARM");
    EXPECT_FALSE(window->form()->actionScanStart->isEnabled());
    EXPECT_TRUE(window->form()->actionSaveSmart->isEnabled());
    saveScreenshot(window, "main_window_page_host");

    // Choosing the disk switches the page to the disk's health line and fills one SMART row per
    // attribute. It also points the graph at host 0, disk 0, and enables scanning.
    tree->setCurrentItem(hostItem->child(0));
    EXPECT_EQ(window->diskInfoPage()->statusText(), "<B>Health Status: ALARM");
    EXPECT_EQ(window->smartInfoPage()->table()->rowCount(), hostTable[0].disks[0].attributes.size());
    EXPECT_EQ(window->tempGraphPage()->graph()->hostIndex, 0);
    EXPECT_EQ(window->tempGraphPage()->graph()->diskIndex, 0);
    EXPECT_TRUE(window->form()->actionScanStart->isEnabled());
    saveScreenshot(window, "main_window_page_disk_info");
    // Each page action is triggered in turn and the window captured. The last one leaves the scan
    // page current, which is checked next.
    const struct {
        QAction *action;
        const char *name;
    } pages[] = { { window->form()->actionSmartPage, "main_window_page_smart" },
        { window->form()->actionTempPage, "main_window_page_graph" },
        { window->form()->actionScanPage, "main_window_page_scan" } };
    for (const auto &page : pages) {
        page.action->trigger();
        saveScreenshot(window, QLatin1String(page.name));
    }
    EXPECT_EQ(tabs->currentWidget(), window->scanPage());
    window->form()->actionBasicPage->trigger();
    EXPECT_EQ(tabs->currentWidget(), window->diskInfoPage());

    // Fahrenheit reaches the pages.
    consolePreferences.temp_celsius = 1;
    // change_temp_C_F reads the temp_celsius set just above. 68 °C becomes 154 F, since 68 × 9 / 5
    // + 32 = 154.4 and the fraction is dropped.
    window->change_temp_C_F();
    EXPECT_EQ(window->diskInfoPage()->thermometerText(), "154 F");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SMARTinfo.txt"));
    ASSERT_TRUE(window->saveSmartReport(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The report starts with the computer name and address line, ended by CRLF, followed by the
    // first device's heading.
    EXPECT_TRUE(file.readAll().startsWith(QStringLiteral("Computer name: %1. IP: 127.0.0.2\r\nDevice 0 SMART Info")
                                              .arg(hostTable[0].computerName)
                                              .toUtf8()));
    // A path inside folders that do not exist makes saveSmartReport return false.
    EXPECT_FALSE(window->saveSmartReport(dir.filePath(QStringLiteral("no/such/folder/SMARTinfo.txt"))));

    // Nothing selected: "No connection" and the graph cleared.
    tree->setCurrentItem(nullptr);
    // Clearing the current item resets the page to "No connection" and sets the graph's hostIndex
    // to -1.
    EXPECT_EQ(window->diskInfoPage()->statusText(), "<B>No connection");
    EXPECT_EQ(window->tempGraphPage()->graph()->hostIndex, -1);
}
