// The pages against real services: the simulated file server (a computer and an OK disk) and
// the failing drive with a month of temperature history and a scan that found its bad
// sectors. Each page is saved as a picture under the build's screenshots folder.
#include "common/scramble.h"
#include "console/console_test_support.h"
#include "console/core/graph_period.h"
#include "console/core/page_formatting.h"
#include "console/core/report_files.h"
#include "console/ui/disk_info_page.h"
#include "console/ui/event_log.h"
#include "console/ui/form_scan_set.h"
#include "console/ui/graph_widget.h"
#include "console/ui/paintblock.h"
#include "console/ui/scandisk.h"
#include "console/ui/show_block.h"
#include "console/ui/smart_info_page.h"
#include "console/ui/temp_graph_page.h"
#include "console/ui/temp_stat_panel.h"
#include "support/service_process.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <cmath>

namespace {

void saveScreenshot(QWidget *widget, const QString &name)
{
    // mkpath returns true when the folder already exists, so every call can create it again
    // without harm before the picture is written.
    QDir().mkpath(TARNWATCH_SCREENSHOT_DIR);
    // grab() renders the widget into a pixmap at its current size, and the file is named after the
    // given name plus .png.
    widget->grab().save(QStringLiteral(TARNWATCH_SCREENSHOT_DIR "/%1.png").arg(name));
}

// A month of ten-minute samples of drive 0 ending now, with a day missing a week ago, in the
// service's temperature log format.
void writeMonthOfHistory(const QString &home)
{
    // The file name is appended straight to home, so the home directory string must already end
    // with a separator.
    QFile file(home + QStringLiteral("temperature.log"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QDateTime now = QDateTime::currentDateTime();
    QByteArray bytes;
    // The loop steps by 600 seconds from 30 days ago and stops before the last ten minutes. That
    // gives 4319 records, less the 143 skipped below, for 4176 in all, which is well above the
    // 3000 that the graph test requires.
    for (QDateTime t = now.addDays(-30); t < now.addSecs(-600); t = t.addSecs(600)) {
        // The age in seconds serves twice: it places the one-day gap, and its whole days give the
        // slow upward drift.
        const qint64 age = t.secsTo(now);
        // Both bounds are strict, so the ages 604800 and 691200 themselves are kept and 143
        // ten-minute samples between them are dropped.
        if (age > 7 * 86400 && age < 8 * 86400)
            continue;
        // Dividing hours by 24 and multiplying by 6.2832 (about two pi) makes the sine complete
        // one cycle per day.
        const double hours = t.toSecsSinceEpoch() / 3600.0;
        // The temperature is 50 plus a daily swing of at most 10 plus (30 minus whole days old)
        // divided by 3. For a sample 3 days old at a sine peak this gives 50 + 10 + 27/3 = 69. The
        // drift is 0 at the oldest day and 10 on the newest, so values stay between 40 and 70.
        const int temperature = 50 + static_cast<int>(std::lround(10 * std::sin(hours / 24.0 * 6.2832)))
            + static_cast<int>(30 - age / 86400) / 3;
        const QDate d = t.date();
        const QTime c = t.time();
        // Each record is eight fields: the two-digit year, month, day, hour, minute, second, a
        // zero, and then the temperature.
        const int fields[] = { d.year() - 2000, d.month(), d.day(), c.hour(), c.minute(), c.second(), 0, temperature };
        // Each field becomes one byte with 33 added, so a zero field is stored as 33. The largest
        // value here, 70 + 33, still fits in a char.
        for (int field : fields)
            bytes.append(static_cast<char>(field + 33));
    }
    // The records have a fixed length of eight bytes and are written with no separators. QFile
    // closes when it goes out of scope.
    file.write(bytes);
}

// The failing drive's service as it restarts after a scan that found two of its unreadable
// stretches, with a weekly schedule: the hive names the port so that the ini file is read.
void seedScanResults(ServiceProcess &service, quint16 port)
{
    // The hive goes in the service's etc directory, and the scan results go in its home directory
    // below.
    QFile hive(service.etcDirectory() + QStringLiteral("registry.reg"));
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
    // The port is written as an eight-digit, zero-padded hexadecimal dword; for example, port
    // 50000 becomes 0000c350.
    hive.write(QStringLiteral("[System\\CurrentControlSet\\Services\\Orvex Disk Monitor Service]\n"
                              "\"Port\"=dword:%1\n")
                   .arg(port, 8, 16, QLatin1Char('0'))
                   .toLatin1());
    // The hive is closed explicitly so its contents are flushed before the ini file is created.
    hive.close();
    // The scan is dated an hour in the past, so the page can show a finished "Last scan" time.
    const QDateTime scanned = QDateTime::currentDateTime().addSecs(-3600);
    // The next run is tomorrow at 02:30 and is stored as epoch seconds; the scan page test later
    // expects 02:30:00 in the schedule text.
    const QDateTime next(QDate::currentDate().addDays(1), QTime(2, 30));
    // The scan line ends with two sector ranges; the scan test expects the blocks holding sectors
    // 1953120 and 58720000 to be marked bad.
    const QStringList lines = {
        QStringLiteral("disk=0!0!1953525167!3!2!%1").arg(next.toSecsSinceEpoch()),
        QStringLiteral("scan=0;0;100;0;58800000;%1;1953120-1953151,58720000-58720255")
            .arg(scanned.toString(QStringLiteral("yyMMddhhmmss"))),
    };
    QFile ini(service.homeDirectory() + QStringLiteral("TarnwatchService.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Each line passes through scrambleText and is then written as Latin-1 with a newline after
    // it.
    for (const QString &line : lines)
        ini.write(scrambleText(line).toLatin1() + "\n");
}

// The simulated file server's attributes, as its machine description gives them.
const char serverReportBody[] = "Device 0 SMART Info (ID/Value/Raw Value/Worst/Treshold)\r\n"
                                "5 100 0 100 10\r\n"
                                "9 94 27410 94 0\r\n"
                                "12 99 41 99 0\r\n"
                                "177 96 63 96 0\r\n"
                                "179 100 0 100 10\r\n"
                                "187 100 0 100 0\r\n"
                                "194 69 31 58 0\r\n"
                                "199 100 0 100 0\r\n"
                                "241 99 6811049472 99 0\r\n"
                                "------------------------\r\n"
                                "Device 1 SMART Info (ID/Value/Raw Value/Worst/Treshold)\r\n"
                                "1 100 0 100 16\r\n"
                                "2 100 0 100 54\r\n"
                                "3 100 0 100 24\r\n"
                                "4 100 12 100 0\r\n"
                                "5 100 0 100 5\r\n"
                                "7 100 0 100 67\r\n"
                                "9 97 31204 97 0\r\n"
                                "10 100 0 100 60\r\n"
                                "12 100 12 100 0\r\n"
                                "192 100 310 100 0\r\n"
                                "193 100 310 100 0\r\n"
                                "194 166 36 146 0\r\n"
                                "196 100 0 100 0\r\n"
                                "197 100 0 100 0\r\n"
                                "198 100 0 100 0\r\n"
                                "199 200 0 200 0\r\n"
                                "------------------------\r\n"
                                "Device 2 SMART Info (ID/Value/Raw Value/Worst/Treshold)\r\n"
                                "1 100 0 100 16\r\n"
                                "3 100 0 100 24\r\n"
                                "4 100 12 100 0\r\n"
                                "5 100 8 100 5\r\n"
                                "9 97 31198 97 0\r\n"
                                "12 100 12 100 0\r\n"
                                "194 162 37 146 0\r\n"
                                "196 100 8 100 0\r\n"
                                "197 100 0 100 0\r\n"
                                "199 200 0 200 0\r\n"
                                "------------------------\r\n"
                                "Device 3 SMART Info (ID/Value/Raw Value/Worst/Treshold)\r\n"
                                "------------------------\r\n"
                                "Device 4 SMART Info (ID/Value/Raw Value/Worst/Treshold)\r\n"
                                "1 200 0 200 51\r\n"
                                "3 100 8016 99 21\r\n"
                                "4 98 2290 98 0\r\n"
                                "5 200 0 200 140\r\n"
                                "9 93 5341 93 0\r\n"
                                "12 98 2281 98 0\r\n"
                                "193 191 27784 191 0\r\n"
                                "194 106 41 97 0\r\n"
                                "197 200 0 200 0\r\n"
                                "199 200 0 200 0\r\n"
                                "------------------------\r\n"
                                "Device 5 SMART Info (ID/Value/Raw Value/Worst/Treshold)\r\n"
                                "1 100 0 100 6\r\n"
                                "3 97 0 96 0\r\n"
                                "4 96 4377 96 20\r\n"
                                "5 100 0 100 36\r\n"
                                "7 78 61237442 60 30\r\n"
                                "9 31 61020 31 0\r\n"
                                "10 100 0 100 97\r\n"
                                "12 96 4361 96 20\r\n"
                                "194 44 44 52 0\r\n"
                                "195 62 192885014 51 0\r\n"
                                "197 100 0 100 0\r\n"
                                "198 100 0 100 0\r\n"
                                "199 200 0 200 0\r\n"
                                "------------------------\r\n"
                                "Device 6 SMART Info (ID/Value/Raw Value/Worst/Treshold)\r\n"
                                "------------------------\r\n"
                                "Device 7 SMART Info (ID/Value/Raw Value/Worst/Treshold)\r\n"
                                "194 100 46 100 0\r\n"
                                "9 100 19377 100 0\r\n"
                                "12 100 57 100 0\r\n"
                                "187 100 0 100 0\r\n"
                                "233 89 11 89 0\r\n"
                                "------------------------\r\n";

// The function walks every block index from 0 to blockCount() minus 1 and adds the bool result of
// each comparison as 0 or 1. A model with no blocks gives 0.
int countConditions(const ScanMapModel &model, BlockCondition condition)
{
    int n = 0;
    for (qint64 block = 0; block < model.blockCount(); ++block)
        n += model.condition(block) == condition;
    return n;
}

} // namespace

// Both service processes are static, so they start once for the whole suite and every test in it
// talks to the same two running services.
class PagesOnService : public HostTableTest {
protected:
    // The history and scan files are written before the failing service starts, so they are in
    // place when it comes up.
    static void SetUpTestSuite()
    {
        s_server = new ServiceProcess(QStringLiteral("server.json"));
        s_failing = new ServiceProcess(QStringLiteral("failing-drive.json"));
        writeMonthOfHistory(s_failing->homeDirectory());
        // The port is picked before start because the hive must name the same port that start is
        // later given.
        const quint16 failingPort = ServiceProcess::freePort();
        seedScanResults(*s_failing, failingPort);
        // If a start fails, the service's captured output is printed with the failure.
        ASSERT_TRUE(s_server->start()) << s_server->output().constData();
        ASSERT_TRUE(s_failing->start(failingPort)) << s_failing->output().constData();
        // Each service gets up to 90000 ms to send its greeting; an empty greeting counts as not
        // ready.
        ASSERT_FALSE(waitForReadyGreeting(s_server->port(), 90000).isEmpty());
        ASSERT_FALSE(waitForReadyGreeting(s_failing->port(), 90000).isEmpty());
    }
    static void TearDownTestSuite()
    {
        // Each service is stopped before it is deleted.
        for (ServiceProcess *service : { s_server, s_failing }) {
            service->stop();
            delete service;
        }
        // The pointers are reset so nothing points at the deleted processes once the suite ends.
        s_server = s_failing = nullptr;
    }

    // Adds both hosts and polls each once.
    void pollBoth()
    {
        // The tests depend on the order hosts are added: hostTable[0] is the file server, marked
        // HostThisComputer, and hostTable[1] is the failing drive at 127.0.0.2.
        SMART_Tcp_Timer *server = addAddressHost(s_server->port(), QStringLiteral("127.0.0.1"), HostThisComputer);
        SMART_Tcp_Timer *failing = addAddressHost(s_failing->port(), QStringLiteral("127.0.0.2"));
        // Each first poll must report 1 from runExchange before the page tests read the host
        // table.
        ASSERT_EQ(runExchange(server, [&] { server->getSMART_Info(); }), 1);
        ASSERT_EQ(runExchange(failing, [&] { failing->getSMART_Info(); }), 1);
        // A nonzero error stops the test and prints the client's error text.
        ASSERT_EQ(server->lastError(), 0) << server->lastErrorText().toStdString();
        ASSERT_EQ(failing->lastError(), 0) << failing->lastErrorText().toStdString();
    }

    // These are static so the suite setup and teardown, which are static, can reach them; they are
    // defined just below the class.
    static ServiceProcess *s_server;
    static ServiceProcess *s_failing;
};

ServiceProcess *PagesOnService::s_server = nullptr;
ServiceProcess *PagesOnService::s_failing = nullptr;

TEST_F(PagesOnService, DiskInfoPageForComputerOkDiskAndFailingDrive)
{
    pollBoth();
    DiskInfoPage page;
    // Every page test uses the same 1000 by 620 size, so their screenshots can be compared side by
    // side.
    page.resize(1000, 620);
    page.show();

    page.showNothing();
    // With nothing selected, the status reads as bold "No connection".
    EXPECT_EQ(page.statusText(), "<B>No connection");

    page.showHost(hostTable[0]);
    EXPECT_TRUE(page.titleText().startsWith("Computer Status [Last Checked: "));
    EXPECT_EQ(page.statusText(), "Status: OK");
    EXPECT_EQ(page.statusIconPath(), ":/new/prefix1/images/ws_ok_large.png");
    const QString description = page.description()->toPlainText();
    EXPECT_TRUE(description.contains("Computer IP:")) << description.toStdString();
    EXPECT_TRUE(description.contains("Local"));
    EXPECT_TRUE(description.contains(QHostInfo::localHostName()));
    EXPECT_TRUE(description.contains("Service Version:"));
    saveScreenshot(&page, "page_disk_info_host");

    // A third argument of false shows the temperature in Celsius, matching the disk's own
    // temperature followed by " C".
    page.showDisk(hostTable[0], 0, false);
    const DiskInfo &ok = hostTable[0].disks[0];
    EXPECT_EQ(page.statusText(), "<B>Health Status: OK");
    EXPECT_EQ(page.thermometerText(), QStringLiteral("%1 C").arg(ok.temperature));
    EXPECT_TRUE(page.workTimeText().startsWith("<B>Work Time:</B> "));
    QTreeWidget *tree = page.infoTree();
    // At least nine rows are needed because rows 0 to 8 are read below.
    ASSERT_GE(tree->topLevelItemCount(), 9);
    EXPECT_EQ(tree->topLevelItem(0)->text(1), ok.model);
    EXPECT_EQ(tree->topLevelItem(3)->text(1), userCapacityText(ok.sizeBytes));
    EXPECT_EQ(tree->topLevelItem(7)->text(0), "Advanced");
    EXPECT_EQ(tree->topLevelItem(8)->text(0), "Volumes on the disk");
    // The volume count must agree in two places: the children of the tree node and the rows of the
    // volumes table.
    EXPECT_EQ(tree->topLevelItem(8)->childCount(), ok.volumes.size());
    EXPECT_EQ(page.volumesTable()->rowCount(), ok.volumes.size());
    saveScreenshot(&page, "page_disk_info_ok_disk");

    // With true, the failing drive's temperature is shown in Fahrenheit.
    page.showDisk(hostTable[1], 0, true);
    EXPECT_EQ(page.statusText(), "<B>Health Status: ALARM");
    EXPECT_EQ(page.thermometerText(), "154 F");
    saveScreenshot(&page, "page_disk_info_failing_drive");
}

TEST_F(PagesOnService, SmartPageForOkDiskAndFailingDrive)
{
    pollBoth();
    SmartInfoPage page;
    page.resize(1000, 620);
    page.show();
    // The same page is reused for both hosts, so showDisk must replace the previous disk's rows
    // completely.
    for (int host : { 0, 1 }) {
        const DiskInfo &disk = hostTable[host].disks[0];
        page.showDisk(disk);
        QTableWidget *table = page.table();
        // The table rows follow the disk's attribute order one to one, and the loop below relies
        // on that when it compares row by row.
        ASSERT_EQ(table->rowCount(), disk.attributes.size());
        // More than five rows ensures there is a real table and that row 1 exists for the
        // selection below.
        ASSERT_GT(table->rowCount(), 5);
        for (int row = 0; row < table->rowCount(); ++row) {
            const SmartAttribute &a = disk.attributes[row];
            EXPECT_EQ(table->item(row, 0)->text().toInt(), a.id);
            EXPECT_EQ(table->item(row, 1)->data(Qt::UserRole).toString(), attributeTypeIcon(a.advisory, a.performance));
            EXPECT_EQ(table->item(row, 3)->text(), rawValueText(a.raw));
            EXPECT_EQ(table->item(row, 6)->data(Qt::UserRole).toString(), percentColumnText(a));
        }
        // Selecting a row fills the description. The 20 ms wait lets pending events run before the
        // picture is taken.
        table->selectRow(1);
        const QString text = page.description()->toPlainText();
        EXPECT_FALSE(text.isEmpty());
        QTest::qWait(20);
        saveScreenshot(&page, host == 0 ? "page_smart_ok_disk" : "page_smart_failing_drive");
    }
}

TEST_F(PagesOnService, TemperatureGraphWithAMonthOfHistory)
{
    pollBoth();
    // The failing drive's month came from its temperature log with the poll.
    ASSERT_GT(hostTable[1].tempHistory.size(), 3000);
    TempGraphPage page;
    page.resize(1000, 620);
    page.show();
    graph_widget *graph = page.graph();

    // A selection of -1, -1 means no host, and the graph paints a "No connection" message.
    page.showSelection(-1, -1, false);
    // grab() forces a paint, and the drawn message, point count and time line checked below
    // reflect that last paint.
    graph->grab();
    EXPECT_EQ(graph->drawnMessage(), "No connection");
    saveScreenshot(&page, "page_graph_no_connection");

    page.showSelection(1, 0, false);
    EXPECT_EQ(graph->warnTemp, hostTable[1].warnTemp);
    page.panel()->viewList()->setCurrentIndex(ViewLast30Days);
    graph->setCursorPosition(QPoint(500, 200));
    graph->grab();
    EXPECT_EQ(graph->viewMode, ViewLast30Days);
    EXPECT_TRUE(graph->drawnMessage().isEmpty());
    EXPECT_GT(graph->drawnPointCount(), 500);
    // The upper bound allows at most four drawn points per pixel column, so a month of samples
    // must be thinned to fit the width.
    EXPECT_LE(graph->drawnPointCount(), 4 * graph->width());
    // Views that reach the present draw the current-time line; Yesterday, checked below, must not
    // draw it.
    EXPECT_TRUE(graph->drewCurrentTimeLine());
    EXPECT_TRUE(graph->cursorText().endsWith(" C")) << graph->cursorText().toStdString();
    saveScreenshot(&page, "page_graph_failing_30_days");

    // Showing the same disk with true switches the graph to Fahrenheit.
    page.showSelection(1, 0, true);
    page.panel()->viewList()->setCurrentIndex(ViewLast7Days);
    graph->grab();
    EXPECT_GT(graph->drawnPointCount(), 100);
    saveScreenshot(&page, "page_graph_failing_7_days_fahrenheit");

    page.panel()->viewList()->setCurrentIndex(ViewYesterday);
    graph->grab();
    EXPECT_FALSE(graph->drewCurrentTimeLine());

    // The range: "Update" only while From lies before To; it fetches through the client.
    page.panel()->rangeButton()->setChecked(true);
    // When From equals To, Update must be disabled, because From has to lie strictly before To.
    page.panel()->fromEdit()->setDateTime(page.panel()->toEdit()->dateTime());
    EXPECT_FALSE(page.panel()->updateButton()->isEnabled());
    page.panel()->fromEdit()->setDateTime(QDateTime::currentDateTime().addDays(-3));
    page.panel()->toEdit()->setDateTime(QDateTime::currentDateTime());
    ASSERT_TRUE(page.panel()->updateButton()->isEnabled());
    SMART_Tcp_Timer *client = hostTable[1].client.get();
    // Clicking Update sends the range request through host 1's client, and that fetch counts as
    // one exchange.
    ASSERT_EQ(runExchange(client, [&] { page.panel()->updateButton()->click(); }), 1);
    // Three days of ten-minute samples come to about 432 records, none of them in the gap a week
    // ago, so more than 300 are expected.
    EXPECT_GT(hostTable[1].rangeHistory.size(), 300);
    // historyChanged is called directly so the graph picks up the fetched range before it is
    // grabbed.
    graph->historyChanged();
    graph->grab();
    EXPECT_EQ(graph->viewMode, ViewRange);
    EXPECT_GT(graph->drawnPointCount(), 100);
    saveScreenshot(&page, "page_graph_failing_range");

    // The OK disk today: its polls only, so few samples but a curve all the same.
    page.panel()->viewButton()->setChecked(true);
    page.panel()->viewList()->setCurrentIndex(ViewToday);
    page.showSelection(0, 0, false);
    graph->grab();
    saveScreenshot(&page, "page_graph_ok_disk_today");
}

TEST_F(PagesOnService, ScanPageWithTheFailingDrivesBadSectors)
{
    pollBoth();
    scandisk page;
    page.resize(1000, 620);
    page.show();
    // The short wait lets the page finish laying out before the first status is shown.
    QTest::qWait(20);

    page.showScanHostStatus(0, 0);
    EXPECT_EQ(page.statusTree()->topLevelItemCount(), hostTable[0].disks.size());
    EXPECT_EQ(page.resultLine(), "Ok");
    // The OK disk has no scan results, so none of its blocks are verified.
    EXPECT_EQ(countConditions(page.map()->model(), BlockVerified), 0); // never scanned: all white
    saveScreenshot(&page, "page_scan_ok_disk");

    page.showScanHostStatus(1, 0);
    const ScanMapModel &map = page.map()->model();
    // The byte size equals 1953525168 sectors of 512 bytes, which is one sector past the last
    // sector the controls test sees.
    EXPECT_EQ(map.blockCount(), scanBlockCount(1000204886016ULL));
    EXPECT_EQ(page.resultLine(), "Has bad sectors");
    EXPECT_TRUE(page.lastScanLine().startsWith("Last scan: "));
    // Each seeded bad range is expected to fall inside a single block, giving exactly two bad
    // blocks.
    EXPECT_EQ(countConditions(map, BlockBad), 2);
    // Integer division by ScanBlockSectors maps a sector number to the block that holds it.
    EXPECT_EQ(map.condition(1953120 / ScanBlockSectors), BlockBad);
    EXPECT_EQ(map.condition(58720000 / ScanBlockSectors), BlockBad);
    EXPECT_GT(countConditions(map, BlockVerified), 500);
    const qint64 bad = 1953120 / ScanBlockSectors;
    show_block details(map, bad);
    EXPECT_EQ(details.conditionText(), "Bad Block");
    EXPECT_EQ(details.badSectorLines(), QStringList { "Bad Sectors between 1953120 - 1953151" });
    saveScreenshot(&page, "page_scan_failing_drive");

    // The schedule text comes from the disk line seeded before the failing service started.
    EXPECT_EQ(page.controls()->currentScheduleText(), "Weekly Wednesday 02:30:00");
    // After host 1 is shown, row 0 of the status tree is that host's disk 0.
    EXPECT_EQ(page.statusTree()->topLevelItem(0)->text(2), "Has bad sectors");
}

// Start, stop and schedule go out through the client as the service expects them; a range
// the disk does not have is refused before anything is sent.
TEST_F(HostTableTest, ScanControlsSendTheirCommands)
{
    // The scripted service answers each named command with the canned reply given here and keeps
    // every request it receives.
    ScriptedService service;
    service.reply(QStringLiteral("STARTSCAN"), { QStringLiteral("STARTEDSCAN]![0") });
    service.reply(QStringLiteral("STOPSCAN"), { QStringLiteral("STOPEDSCAN]![0") });
    service.reply(QStringLiteral("SETSCANSCHED"), { QStringLiteral("SCANSCHED]![0~;2~;0~;260101~;043000") });
    SMART_Tcp_Timer *client = addAddressHost(service.port());
    // The disk is polled first so the controls know where the disk ends, and the To field starts
    // at its last sector.
    ASSERT_EQ(runExchange(client, [&] { client->getSMART_Info(); }), 1);
    scandisk page;
    page.resize(900, 500);
    page.showScanHostStatus(0, 0);
    form_scan_set *controls = page.controls();
    EXPECT_EQ(controls->toEdit()->text(), "1953525167");

    // The second block option together with From 2048 must produce a request carrying 65536, then
    // 2048, then the last sector.
    controls->blockButton(1)->setChecked(true);
    controls->fromEdit()->setText(QStringLiteral("2048"));
    ASSERT_EQ(runExchange(client, [&] { controls->startButton()->click(); }), 1);
    EXPECT_TRUE(service.requests.contains("STARTSCAN]![0]![65536]![2048]![1953525167"));
    ASSERT_EQ(runExchange(client, [&] { controls->stopButton()->click(); }), 1);
    EXPECT_TRUE(service.requests.contains("STOPSCAN]![0"));
    // The period and day indexes are sent as they are (3 and 4), followed by the date and time as
    // six digits each.
    controls->periodList()->setCurrentIndex(3);
    controls->dayList()->setCurrentIndex(4);
    controls->dateEdit()->setDate(QDate(2026, 5, 6));
    controls->timeEdit()->setTime(QTime(4, 30));
    ASSERT_EQ(runExchange(client, [&] { controls->setButton()->click(); }), 1);
    EXPECT_TRUE(service.requests.contains("SETSCANSCHED]![0~;3~;4~;260506~;043000"))
        << service.requests.join(' ').toStdString();

    // The request count is saved here so the two refused starts can be shown to send nothing.
    const int sent = service.requests.size();
    // One sector past the disk's end is refused with a message naming the last sector.
    controls->toEdit()->setText(QStringLiteral("1953525168"));
    controls->startButton()->click();
    EXPECT_EQ(controls->errorText(), "The disk ends at sector 1953525167.");
    // A To value below the From of 2048 is refused.
    controls->toEdit()->setText(QStringLiteral("100"));
    controls->startButton()->click();
    EXPECT_EQ(controls->errorText(), "The first sector lies after the last.");
    // The 100 ms wait gives any wrongly sent request time to arrive before the count is compared.
    QTest::qWait(100);
    EXPECT_EQ(service.requests.size(), sent);
}

TEST_F(PagesOnService, SavedSmartReportAndEventLogFiles)
{
    pollBoth();
    const HostRecord &server = hostTable[0];
    // The expected file is the computer-name header line followed by the body, every line ending
    // in CRLF.
    const QString expected = QStringLiteral("Computer name: %1. IP: 127.0.0.1\r\n").arg(server.computerName)
        + QLatin1String(serverReportBody);
    // The temporary directory and its files are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SMARTinfo.txt"));
    ASSERT_TRUE(writeReportFile(path, smartReportText(server)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes, expected.toUtf8());
    // Writing into a subfolder that does not exist must fail, because writeReportFile is expected
    // not to create folders.
    EXPECT_FALSE(writeReportFile(dir.filePath(QStringLiteral("missing/SMARTinfo.txt")), expected));

    // The event log of a run that polled both machines: newest entry first, "level: text".
    EventLog log;
    // A fixed start time makes every saved timestamp predictable.
    const QDateTime start(QDate(2026, 3, 15), QTime(10, 0, 0));
    log.addStartEntry(QStringLiteral("1.0.0"), QStringLiteral("1.0"), start);
    // Level 3 is saved with the prefix "ALARM" and level 1 with "Info", as the expected text
    // shows.
    log.addEntry(3, QStringLiteral("(127.0.0.2) Status: ALARM"), start.addSecs(5));
    log.addEntry(1, QStringLiteral("(My Computer) Disk 0 at 31 °C"), start.addSecs(6));
    const QString logPath = dir.filePath(QStringLiteral("Events.txt"));
    ASSERT_TRUE(writeReportFile(logPath, log.savedText()));
    QFile logFile(logPath);
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    // The newest entry comes first. The literal is split after \xc2\xb0, the UTF-8 encoding of the
    // degree sign, because otherwise the following C would be read as another hex digit of the
    // escape.
    EXPECT_EQ(logFile.readAll(),
        QByteArray("Info: 2026-03-15 10:00:06 (My Computer) Disk 0 at 31 \xc2\xb0"
                   "C\n"
                   "ALARM: 2026-03-15 10:00:05 (127.0.0.2) Status: ALARM\n"
                   "Start: 2026-03-15 10:00:00 Started Orvex Disk Monitor 1.0.0, security version 1.0\n"));
}
