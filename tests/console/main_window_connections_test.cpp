// The main window's connection actions against stand-in services: adding a computer through its
// dialog, adding computers from a file, and removing the first of three computers.
#include "console/console_test_support.h"
#include "console/core/console_settings.h"
#include "console/main_window_support.h"
#include "console/ui/add_host.h"
#include "console/ui/event_log.h"
#include "console/ui/load_from_file_dialog.h"
#include "console/ui/main_window.h"
#include "console/ui/main_window_form.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Creates the screenshot folder before grabbing, because saving into a folder that does not exist
// fails. The result of save is ignored, so a missing picture never fails a test.
void saveScreenshot(QWidget *widget, const QString &name)
{
    QDir().mkpath(TARNWATCH_SCREENSHOT_DIR);
    widget->grab().save(QStringLiteral(TARNWATCH_SCREENSHOT_DIR "/%1.png").arg(name));
}

// True when some level-1 entry ends with the message. It is a plain suffix match, so whatever
// comes before the message in the entry's text is ignored.
bool logHas(const EventLog *log, const QString &message)
{
    for (const EventLogEntry &entry : log->entries()) {
        if (entry.level == 1 && entry.text.endsWith(message))
            return true;
    }
    return false;
}

} // namespace

// Each test gets its own settings folder and window on top of the host-table fixture. The window
// sits in a unique_ptr so that TearDown can destroy it at a chosen point.
class MainWindowConnections : public HostTableTest {
protected:
    void SetUp() override
    {
        HostTableTest::SetUp();
        ASSERT_TRUE(m_config.isValid());
        // The previous XDG_CONFIG_HOME is kept so that TearDown can put it back for later tests in
        // the same process. Preferences are reset only after the variable points at the temporary
        // folder.
        m_previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        setDefaultPreferences();
    }
    void TearDown() override
    {
        // The window goes first, while the host table it shows still holds its entries.
        // Preferences are reset after the fixture's own teardown.
        m_window.reset();
        HostTableTest::TearDown();
        setDefaultPreferences();
        qputenv("XDG_CONFIG_HOME", m_previousConfig);
    }

    // Builds the window without a tray and with no wait-view delay, then sizes it for the
    // screenshots and shows it through trayRestore. A second call replaces the first window.
    MainWindow *openWindow()
    {
        MainWindowOptions options;
        options.trayAvailable = false;
        options.waitViewDelayMs = 0;
        m_window = std::make_unique<MainWindow>(options);
        m_window->resize(900, 500);
        m_window->trayRestore();
        return m_window.get();
    }

    // Waits until every monitored host has finished its exchange after the window's start.
    bool waitForAllHosts(int timeoutMs = 20000) { return ::waitForAllHosts(*m_window, timeoutMs); }

    QTemporaryDir m_config;
    QByteArray m_previousConfig;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(MainWindowConnections, TheAddDialogPutsTheComputerIntoTheTreeAndPollsIt)
{
    // ScriptedService only listens locally. Its port is typed into the dialog below, so the new
    // host talks to it.
    ScriptedService service;
    MainWindow *window = openWindow();
    // With no computer the window asks for one at once, without blocking.
    add_host *dialog = nullptr;
    // Polls for up to 5 seconds in 20 ms steps, letting events run, because the dialog comes up
    // from the event loop.
    QElapsedTimer timer;
    timer.start();
    while (!(dialog = window->findChild<add_host *>()) && timer.elapsed() < 5000)
        QTest::qWait(20);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // Choosing the address option before typing is what makes the stored host HostByAddress, which
    // is checked below.
    dialog->form()->radioAddress->setChecked(true);
    QTest::keyClicks(dialog->form()->lineAddress, QStringLiteral("127000000001"));
    dialog->form()->spinPort->setValue(service.port());
    QTest::mouseClick(dialog->form()->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);

    // The host table grows during the OK click itself, so its size can be checked at once, without
    // waiting.
    ASSERT_EQ(hostTable.size(), 1u);
    EXPECT_EQ(hostTable[0].kind, HostByAddress);
    EXPECT_EQ(hostTable[0].port, service.port());
    // The name and the single disk child exist only after the exchange, so the wait must pass
    // first. "fakehost" is the computer name in the scripted greeting.
    ASSERT_TRUE(waitForAllHosts());
    EXPECT_EQ(window->hostItem(0)->text(ColumnName), QStringLiteral("My Computer (fakehost)"));
    EXPECT_EQ(window->hostItem(0)->childCount(), 1);
    EXPECT_TRUE(window->form()->actionEditHost->isEnabled());
    saveScreenshot(window, QStringLiteral("main_window_host_added"));
}

TEST_F(MainWindowConnections, AHostFileAddsEveryComputerAndLogsIt)
{
    ScriptedService first;
    ScriptedService second;
    // One host on the first service exists before loading, and the file names that same port
    // again. The table reaching 3 therefore shows that a repeated address and port is added rather
    // than merged.
    addAddressHost(first.port());
    MainWindow *window = openWindow();
    ASSERT_TRUE(waitForAllHosts());
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("hosts.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The blank middle line is skipped, so three lines give two hosts, which is what the dialog's
    // "2 Hosts loaded" counts.
    file.write(QStringLiteral("127.0.0.1,%1\n\n127.0.0.1,%2\n").arg(first.port()).arg(second.port()).toLatin1());
    file.close();

    // loadHostFile appends to the table synchronously and leaves a loadFromFileDialog child to be
    // found. The new clients connect in the background.
    window->loadHostFile(file.fileName());
    ASSERT_EQ(hostTable.size(), 3u);
    auto *list = window->findChild<loadFromFileDialog *>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->form()->label->text(), QStringLiteral("You have 2 Hosts loaded."));
    EXPECT_TRUE(logHas(window->eventLog(), QStringLiteral("Added connection My Computer")));
    ASSERT_TRUE(waitForAllHosts());
    // A lastError of 0 on the last added host shows that the second service answered.
    EXPECT_EQ(hostTable[2].client->lastError(), 0);
    EXPECT_EQ(window->hostItem(2)->text(ColumnName), QStringLiteral("My Computer (fakehost)"));
}

TEST_F(MainWindowConnections, RemovingTheFirstOfThreeComputersRenumbersTheTreeAndTheClients)
{
    ScriptedService services[3];
    for (ScriptedService &service : services) {
        // Each greeting carries its own port in place of "fakehost", so an item's name tells which
        // service it belongs to after the rows move.
        service.greeting = fakeGreeting().replace(QStringLiteral("fakehost"), QString::number(service.port()));
        addAddressHost(service.port());
    }
    MainWindow *window = openWindow();
    ASSERT_TRUE(waitForAllHosts());
    QTreeWidget *tree = window->form()->treeWidget;
    tree->setCurrentItem(window->hostItem(0));
    window->form()->actionDeleteHost->trigger();
    // The action returns with the confirmation box already open as a child of the window, so the
    // test can find and answer it instead of blocking.
    auto *question = window->findChild<QMessageBox *>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("Are you sure to remove the Connection from the list?"));
    QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);

    // After index 0 goes, the two remaining hosts shift down. The client indexes, the item order
    // and each disk child's ColumnHost must all read 0 and 1, and item 0 must now name
    // services[1].
    ASSERT_EQ(hostTable.size(), 2u);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    for (int host = 0; host < 2; ++host) {
        EXPECT_EQ(hostTable[host].client->hostIndex(), host);
        QTreeWidgetItem *item = window->hostItem(host);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->text(ColumnName).contains(QString::number(services[host + 1].port())));
        for (int child = 0; child < item->childCount(); ++child)
            EXPECT_EQ(item->child(child)->text(ColumnHost), QString::number(host));
    }
    EXPECT_TRUE(logHas(window->eventLog(), QStringLiteral("Deleted connection My Computer")));

    // The next poll of the last computer lands in its own item.
    SMART_Tcp_Timer *client = hostTable[1].client.get();
    // A fresh poll of the renumbered client must land in item 1, its new index, and not at its old
    // place 2.
    client->getSMART_Info();
    ASSERT_TRUE(waitForAllHosts());
    EXPECT_TRUE(window->hostItem(1)->text(ColumnName).contains(QString::number(services[2].port())));
    saveScreenshot(window, QStringLiteral("main_window_host_removed"));
}
