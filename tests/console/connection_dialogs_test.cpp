// The connection dialogs and the preferences on the offscreen platform: interval units, the host
// file, removing a host, the SMTP test window's time limit, the masked password, and screenshots.
#include "console/console_test_support.h"
#include "console/core/console_settings.h"
#include "console/core/host_file.h"
#include "console/core/host_removal.h"
#include "console/core/host_settings_edit.h"
#include "console/core/interval_units.h"
#include "console/core/new_host.h"
#include "console/ui/add_edit_host.h"
#include "console/ui/add_host.h"
#include "console/ui/load_from_file_dialog.h"
#include "console/ui/prev_dlg.h"
#include "console/ui/smtp_test.h"
#include "support/scoped_variable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

namespace {

void saveScreenshot(QWidget *widget, const QString &name)
{
    QDir().mkpath(TARNWATCH_SCREENSHOT_DIR);
    widget->grab().save(QStringLiteral(TARNWATCH_SCREENSHOT_DIR "/%1.png").arg(name));
}

// Clicks OK the way a user would, so the dialog's accept handling runs, including any refusal.
void clickOk(QDialogButtonBox *box)
{
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// Catches the pages the dialogs open instead of starting a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registers this object for both web schemes, so a URL the dialogs open goes to the open slot
    // instead of a browser. The slot is found by its name string.
    UrlCatcher()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    // Unregisters both schemes so that later URL opens do not reach a destroyed catcher.
    ~UrlCatcher() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
    // Each URL handed over, in order.
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace

TEST(IntervalUnits, ShowsTheLargestWholeUnitAndSavesWhatItShows)
{
    // Each row holds the stored milliseconds, the expected shown value and unit, and the
    // milliseconds saved back from what is shown.
    const struct {
        qint64 ms;
        qint64 value;
        int unit;
        qint64 saved;
    } cases[] = {
        { 5400000, 1, UnitHours, 3600000 }, // 90 minutes open as 1 hour
        { 3600000, 1, UnitHours, 3600000 },
        { 3599999, 59, UnitMinutes, 3540000 },
        { 150000, 2, UnitMinutes, 120000 },
        { 60000, 1, UnitMinutes, 60000 },
        { 59999, 59, UnitSeconds, 59000 },
        { 10000, 10, UnitSeconds, 10000 },
        { 360000000, 100, UnitHours, 360000000 },
    };
    // The largest unit that holds at least one whole is shown, and the remainder is dropped. For
    // example, 5400000 ms is 1.5 h, shown as 1 hour and saved as 3600000; 3599999 ms shows as 59
    // minutes and saves as 3540000; 59999 ms shows as 59 seconds and saves as 59000.
    for (const auto &c : cases) {
        const IntervalPresentation shown = presentInterval(c.ms);
        EXPECT_EQ(shown.value, c.value) << c.ms;
        EXPECT_EQ(shown.unit, c.unit) << c.ms;
        EXPECT_EQ(intervalFromPresentation(shown.value, shown.unit), c.saved) << c.ms;
    }
    // The order of the names matches the unit indices the dialogs' combo boxes use: 0 for seconds,
    // 1 for minutes, 2 for hours.
    EXPECT_EQ(intervalUnitNames(),
        (QStringList { QStringLiteral("Second(s)"), QStringLiteral("Minute(s)"), QStringLiteral("Hour(s)") }));
}

TEST(HostFile, EachLineBecomesAHostOrIsSkipped)
{
    // Each row holds the raw line, the outcome, the host kind, the trimmed host and the port.
    const struct {
        const char *line;
        HostFileLine::Result result;
        int kind;
        const char *host;
        int port;
    } cases[] = {
        { "fileserver\r\n", HostFileLine::Host, HostByName, "fileserver", 5000 },
        { "192.168.1.20,6000\n", HostFileLine::Host, HostByAddress, "192.168.1.20", 6000 },
        { "\r\n", HostFileLine::Skipped, 0, "", 5000 },
        { "", HostFileLine::Skipped, 0, "", 5000 },
        { "10.0.0.5,0", HostFileLine::Host, HostByAddress, "10.0.0.5", 5000 },
        { " nas.example.org , 5001 ", HostFileLine::Host, HostByName, "nas.example.org", 5001 },
        { "nas,70000", HostFileLine::BadPort, HostByName, "nas", 5000 },
        { "nas,five", HostFileLine::BadPort, HostByName, "nas", 5000 },
    };
    // Traced from the rows: with no port or port 0 the port is 5000; dotted IPv4 text gives
    // HostByAddress and any other text gives HostByName; spaces around both fields are trimmed. A
    // port of 70000 (above 65535) or "five" gives BadPort, but host nas and port 5000 are still
    // reported. Blank lines, with or without CRLF, are Skipped.
    for (const auto &c : cases) {
        const HostFileLine line = parseHostFileLine(QString::fromLatin1(c.line));
        EXPECT_EQ(line.result, c.result) << c.line;
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(line.host, QString::fromLatin1(c.host)) << c.line;
        EXPECT_EQ(line.port, c.port) << c.line;
    }
    // Singular for one host, plural otherwise.
    EXPECT_EQ(hostsLoadedText(1), QStringLiteral("You have 1 Host loaded."));
    EXPECT_EQ(hostsLoadedText(3), QStringLiteral("You have 3 Hosts loaded."));
}

class ConnectionDialogs : public HostTableTest {
protected:
    // Preferences are reset both before and after each test so values set in one test do not carry
    // into the next.
    void SetUp() override
    {
        HostTableTest::SetUp();
        setDefaultPreferences();
    }
    void TearDown() override
    {
        setDefaultPreferences();
        HostTableTest::TearDown();
    }
    // Declared before m_configHome so the temporary directory exists when its path is exported.
    // XDG_CONFIG_HOME then sends saved settings and autostart entries into that directory.
    QTemporaryDir m_config;
    ScopedVariable m_configHome { "XDG_CONFIG_HOME", m_config.path().toUtf8() };
};

TEST_F(ConnectionDialogs, AHostFileAddsItsComputersWithTheNewHostDefaults)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("hosts.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four lines: a name using the default port, a blank line, an address with its own port, and a
    // port above 65535 that must be refused.
    file.write("fileserver\r\n\r\n192.168.1.20,6000\r\nbackup,99999\r\n");
    file.close();

    loadFromFileDialog dialog;
    int added = 0;
    // The callback receives each accepted host, and the return value counts the accepted hosts,
    // here 2.
    const int count = dialog.loadFile(file.fileName(), [&](HostRecord &&host) {
        addHost(std::move(host));
        ++added;
    });
    EXPECT_EQ(count, 2);
    ASSERT_EQ(hostTable.size(), 2u);
    EXPECT_EQ(hostTable[0].kind, HostByName);
    EXPECT_EQ(hostTable[0].hostName, QStringLiteral("fileserver"));
    EXPECT_EQ(hostTable[0].port, 5000);
    EXPECT_EQ(hostTable[1].kind, HostByAddress);
    EXPECT_EQ(hostTable[1].address, QHostAddress(QStringLiteral("192.168.1.20")));
    EXPECT_EQ(hostTable[1].port, 6000);
    // Every host loaded from a file gets the same new-host defaults: 60 s poll and SMART
    // intervals, a 120 s free-space interval, 55 and 65 degrees, and monitoring on.
    for (const HostRecord &host : hostTable) {
        EXPECT_EQ(host.pollInterval, 60000);
        EXPECT_EQ(host.smartInterval, 60000);
        EXPECT_EQ(host.freeSpaceInterval, 120000);
        EXPECT_EQ(host.warnTemp, 55);
        EXPECT_EQ(host.critTemp, 65);
        EXPECT_TRUE(host.monitoring);
    }
    QTreeWidget *list = dialog.form()->treeWidget;
    // There are three rows because the blank line is not listed but the refused line is; column 2
    // holds the outcome.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("Added"));
    EXPECT_TRUE(list->topLevelItem(2)->text(2).startsWith(QStringLiteral("Not added")));
    EXPECT_EQ(dialog.form()->label->text(), QStringLiteral("You have 2 Hosts loaded."));
    // A file that cannot be opened gives -1.
    EXPECT_EQ(dialog.loadFile(dir.filePath(QStringLiteral("missing.txt")), [](HostRecord &&) {}), -1);
    dialog.show();
    saveScreenshot(&dialog, QStringLiteral("dialog_hosts_from_file"));
}

TEST_F(ConnectionDialogs, RemovingTheFirstOfThreeHostsLeavesTheOthersAddressedAsZeroAndOne)
{
    // Only the third host has a scripted service behind it; nothing listens on ports 1001 and
    // 1002.
    ScriptedService third;
    addAddressHost(1001);
    addAddressHost(1002);
    addAddressHost(third.port());
    // The tray shows device 1 of host 2, and that host will move to index 1.
    consolePreferences.id_host_tray = 2;
    consolePreferences.id_device_tray = 1;

    // Removing index 0 shifts the other hosts down. The clients' hostIndex and the tray's host
    // index (2 becomes 1) follow the shift, while the device index stays the same.
    ASSERT_TRUE(removeHostAt(0));
    ASSERT_EQ(hostTable.size(), 2u);
    EXPECT_EQ(hostTable[0].port, 1002);
    EXPECT_EQ(hostTable[0].client->hostIndex(), 0);
    EXPECT_EQ(hostTable[1].client->hostIndex(), 1);
    EXPECT_EQ(consolePreferences.id_host_tray, 1);
    EXPECT_EQ(consolePreferences.id_device_tray, 1);

    // The moved client's exchange fills its own record, not the one now in its old slot.
    SMART_Tcp_Timer *client = hostTable[1].client.get();
    // The scripted service answers with the computer name fakehost, and only the record at index 1
    // may receive it.
    ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
    EXPECT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();
    EXPECT_EQ(hostTable[1].computerName, QStringLiteral("fakehost"));
    EXPECT_TRUE(hostTable[0].computerName.isEmpty());

    // Removing the host the tray points at resets both tray indices to 0. An index past the end is
    // refused and returns false.
    ASSERT_TRUE(removeHostAt(1));
    EXPECT_EQ(consolePreferences.id_host_tray, 0) << "the tray's host went: back to the first disk";
    EXPECT_EQ(consolePreferences.id_device_tray, 0);
    EXPECT_FALSE(removeHostAt(5));
}

TEST_F(ConnectionDialogs, AddHostGivesEachKindItsAddress)
{
    add_host dialog;
    dialog.show();
    // The dialog opens on this computer, using the loopback address.
    EXPECT_EQ(dialog.newHost().kind, HostThisComputer);
    EXPECT_EQ(dialog.newHost().address, QHostAddress(QStringLiteral("127.0.0.1")));
    dialog.form()->radioName->setChecked(true);
    dialog.form()->lineName->setText(QStringLiteral("  fileserver "));
    dialog.form()->spinPort->setValue(5100);
    // The typed name is trimmed, and a host added by name has no address.
    HostRecord byName = dialog.newHost();
    EXPECT_EQ(byName.kind, HostByName);
    EXPECT_EQ(byName.hostName, QStringLiteral("fileserver"));
    EXPECT_TRUE(byName.address.isNull());
    EXPECT_EQ(byName.port, 5100);
    dialog.form()->radioAddress->setChecked(true);
    // The address is typed as plain digits, and the dialog turns them into 192.168.1.10.
    QTest::keyClicks(dialog.form()->lineAddress, QStringLiteral("192168001010"));
    EXPECT_EQ(dialog.newHost().kind, HostByAddress);
    EXPECT_EQ(dialog.newHost().address, QHostAddress(QStringLiteral("192.168.1.10")));
    // An octet above 255, or an empty octet, gives an empty string.
    EXPECT_EQ(add_host::normalisedAddress(QStringLiteral("10.0.300.1")), QString());
    EXPECT_EQ(add_host::normalisedAddress(QStringLiteral("10.0..1")), QString());
    saveScreenshot(&dialog, QStringLiteral("dialog_add_host"));

    // An incomplete address or an empty name is refused with a message; the dialog stays open.
    dialog.form()->lineAddress->setText(QStringLiteral("10.1"));
    clickOk(dialog.form()->buttonBox);
    EXPECT_TRUE(dialog.isVisible());
    // The refusal's message box is created as a child of the dialog.
    EXPECT_NE(dialog.findChild<QMessageBox *>(), nullptr);
    dialog.form()->radioName->setChecked(true);
    dialog.form()->lineName->clear();
    clickOk(dialog.form()->buttonBox);
    EXPECT_TRUE(dialog.isVisible());
    dialog.form()->lineName->setText(QStringLiteral("fileserver"));
    clickOk(dialog.form()->buttonBox);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(ConnectionDialogs, ANinetyMinutePollOpensAsOneHourAndIsSavedAsOneHour)
{
    // 5400000 ms is 90 minutes, 150000 ms is 2.5 minutes and 45000 ms is 45 seconds.
    HostRecord host = makeNewHost(HostByAddress, QStringLiteral("192.168.1.20"), 5000);
    host.pollInterval = 5400000;
    host.smartInterval = 150000;
    host.freeSpaceInterval = 45000;
    host.smtpPass = QStringLiteral("s3cret");
    addHost(std::move(host));

    add_edit_host dialog(0);
    dialog.show();
    add_edit_hostClass *ui = dialog.form();
    EXPECT_EQ(ui->labelKind->text(), QStringLiteral("IP Address:"));
    // Each interval is shown in its largest whole unit: 1 hour, 2 minutes and 45 seconds.
    EXPECT_EQ(ui->spinPoll->value(), 1);
    EXPECT_EQ(ui->comboPollUnit->currentText(), QStringLiteral("Hour(s)"));
    EXPECT_EQ(ui->spinSmart->value(), 2);
    EXPECT_EQ(ui->comboSmartUnit->currentText(), QStringLiteral("Minute(s)"));
    EXPECT_EQ(ui->spinFreeSpace->value(), 45);
    EXPECT_EQ(ui->comboFreeSpaceUnit->currentText(), QStringLiteral("Second(s)"));
    saveScreenshot(&dialog, QStringLiteral("dialog_modify_connection"));
    // OK saves what is shown, so the extra half hour and half minute are lost, giving 3600000 and
    // 120000 ms. The 45000 ms interval is kept exactly.
    clickOk(ui->buttonBox);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(hostTable[0].pollInterval, 3600000);
    EXPECT_EQ(hostTable[0].smartInterval, 120000);
    EXPECT_EQ(hostTable[0].freeSpaceInterval, 45000);
    // The host never answered: nothing is sent, the idle hand-over still follows.
    QSignalSpy updated(hostTable[0].client.get(), &SMART_Tcp_Timer::settingsUpdated);
    EXPECT_TRUE(updated.wait(3000));
}

TEST_F(ConnectionDialogs, TheSmtpPasswordIsMaskedUntilRevealed)
{
    HostRecord host = makeNewHost(HostThisComputer, QString(), 5000);
    host.smtpNeedAuth = true;
    host.smtpUser = QStringLiteral("watcher");
    host.smtpPass = QStringLiteral("s3cret");
    host.smtpServer = QStringLiteral("mail.example.org");
    addHost(std::move(host));
    // The catcher is created before the help button is clicked so the link lands in opened.
    UrlCatcher urls;

    add_edit_host dialog(0);
    dialog.show();
    add_edit_hostClass *ui = dialog.form();
    EXPECT_EQ(ui->labelKind->text(), QStringLiteral("Local Computer:"));
    // The stored password fills the field, but displayText differs from it while echo mode is
    // Password.
    EXPECT_EQ(ui->linePassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(ui->linePassword->text(), QStringLiteral("s3cret"));
    EXPECT_NE(ui->linePassword->displayText(), QStringLiteral("s3cret"));
    saveScreenshot(&dialog, QStringLiteral("dialog_modify_connection_password_masked"));
    // buttonReveal switches the echo mode between Normal and Password on each click.
    QTest::mouseClick(ui->buttonReveal, Qt::LeftButton);
    EXPECT_EQ(ui->linePassword->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(ui->linePassword->displayText(), QStringLiteral("s3cret"));
    saveScreenshot(&dialog, QStringLiteral("dialog_modify_connection_password_shown"));
    QTest::mouseClick(ui->buttonReveal, Qt::LeftButton);
    EXPECT_EQ(ui->linePassword->echoMode(), QLineEdit::Password);

    // The button opens SmtpAccountHelpUrl exactly once.
    QTest::mouseClick(ui->buttonGetAccount, Qt::LeftButton);
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.at(0), QUrl(QString::fromLatin1(SmtpAccountHelpUrl)));
}

TEST_F(ConnectionDialogs, SettingsTheServiceCouldNotReadAreRefused)
{
    // An empty string means no problem, so the default values are accepted.
    HostEditValues values;
    EXPECT_TRUE(hostEditProblem(values).isEmpty());
    HostEditValues hot = values;
    hot.warnTemp = 70;
    EXPECT_FALSE(hostEditProblem(hot).isEmpty());
    HostEditValues separator = values;
    // The password contains ~;, the separator smtpTestFields puts between fields, so it is
    // refused.
    separator.smtpPass = QStringLiteral("a~;b");
    EXPECT_FALSE(hostEditProblem(separator).isEmpty());
    HostEditValues long_ = values;
    // 101 hours, one more than the largest value in the interval table above, is refused.
    long_.pollInterval = intervalFromPresentation(101, UnitHours);
    EXPECT_FALSE(hostEditProblem(long_).isEmpty());
    values.smtpPort = 587;
    values.smtpNeedAuth = true;
    values.smtpFrom = QStringLiteral("f");
    values.smtpTo = QStringLiteral("t");
    values.smtpServer = QStringLiteral("s");
    values.smtpSubj = QStringLiteral("j");
    values.smtpUser = QStringLiteral("u");
    values.smtpPass = QStringLiteral("p");
    // The fields appear in this order, joined by ~;: port, auth flag (1 for true), from, to,
    // server, subject, user, password.
    EXPECT_EQ(smtpTestFields(values), QStringLiteral("587~;1~;f~;t~;s~;j~;u~;p"));
}

TEST_F(ConnectionDialogs, TheSmtpTestWindowGivesUpAfterItsTimeLimitAndClosesOnlyThroughItsButton)
{
    smtp_test window;
    // A 50 ms limit lets the time limit run out during the test.
    window.setTimeLimitMs(50);
    window.show();
    window.startTest();
    EXPECT_EQ(window.labelText(), QStringLiteral("SMTP testing please wait..."));
    EXPECT_FALSE(window.form()->pushButton->isEnabled());
    saveScreenshot(&window, QStringLiteral("dialog_smtp_test_running"));
    // close() is ignored while a test is running, so the window stays visible.
    window.close();
    EXPECT_TRUE(window.isVisible());
    // QTRY keeps the event loop running, for at most 5 s, until the limit passes.
    QTRY_VERIFY_WITH_TIMEOUT(!window.testRunning(), 5000);
    EXPECT_EQ(window.labelText(), QStringLiteral("The test did't pass. Check your SMTP settings."));
    EXPECT_EQ(window.lines(), QStringList { QStringLiteral("SMTP error: Timeout 40 s.") });
    EXPECT_TRUE(window.form()->pushButton->isEnabled());
    // An answer after the limit changes nothing.
    window.testCompleted(QStringLiteral("220 ok\n"));
    EXPECT_EQ(window.lines().size(), 1);

    window.setTimeLimitMs(40000);
    window.startTest();
    // The reply is split on line breaks into 4 lines, and it is shown as failed.
    window.testCompleted(QStringLiteral("220 mail.test\r\nEHLO x\r\n250 ok\r\nSMTP error: Unexpected reply\n"));
    EXPECT_EQ(window.labelText(), QStringLiteral("The test did't pass. Check your SMTP settings."));
    EXPECT_EQ(window.lines().size(), 4);
    window.startTest();
    // This reply, which has no error line and ends with 221 Bye, is shown as passed.
    window.testCompleted(QStringLiteral("220 mail.test\r\n221 Bye\n"));
    EXPECT_EQ(window.labelText(), QStringLiteral("The test passed."));
    // Once the test has ended, the button closes the window.
    QTest::mouseClick(window.form()->pushButton, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(ConnectionDialogs, PreferencesAreStoredAndSaved)
{
    HostRecord host = makeNewHost(HostThisComputer, QString(), 5000);
    host.computerName = QStringLiteral("desk");
    // The disk cold has no temperature; warm has one and SMART state 1.
    DiskInfo cold;
    cold.model = QStringLiteral("Disk A");
    cold.serial = QStringLiteral("A1");
    DiskInfo warm = cold;
    warm.model = QStringLiteral("Disk B");
    warm.serial = QStringLiteral("B2");
    warm.temperaturePresent = true;
    warm.smartState = 1;
    host.disks = { cold, warm };
    addHost(std::move(host));

    Prev_dlg dialog;
    dialog.show();
    Prev_dlgClass *ui = dialog.form();
    EXPECT_TRUE(ui->radioStatus->isChecked());
    // Only warm is offered, labelled with the computer name, model and serial.
    ASSERT_EQ(ui->comboDisk->count(), 1) << "only disks with a temperature";
    EXPECT_EQ(ui->comboDisk->itemText(0), QStringLiteral("desk Disk B (Serial: B2)"));
    // Defaults of a fresh preferences set: 17 colours, colour indices 4, 12 and 2, and style index
    // 7.
    EXPECT_EQ(ui->comboNormal->count(), 17);
    EXPECT_EQ(ui->comboNormal->currentIndex(), 4);
    EXPECT_EQ(ui->comboWarning->currentIndex(), 12);
    EXPECT_EQ(ui->comboCritical->currentIndex(), 2);
    EXPECT_EQ(ui->comboStyle->currentIndex(), 7);
    ui->radioTemperature->setChecked(true);
    ui->radioFahrenheit->setChecked(true);
    ui->comboWarning->setCurrentIndex(13);
    saveScreenshot(&dialog, QStringLiteral("dialog_preferences"));
    clickOk(ui->buttonBox);

    // After OK the tray host is 0 and the tray device is 1, which is warm's position in the disk
    // list.
    EXPECT_EQ(consolePreferences.show_temp, 3);
    EXPECT_EQ(consolePreferences.id_host_tray, 0);
    EXPECT_EQ(consolePreferences.id_device_tray, 1);
    EXPECT_EQ(consolePreferences.temp_celsius, 1);
    EXPECT_TRUE(dialog.unitChanged());
    EXPECT_EQ(consolePreferences.color_W, 13);
    // The in-memory state is wiped, so loadSettings must read the saved values back from the file
    // under the temporary config folder.
    setDefaultPreferences();
    clearHostTable();
    ASSERT_TRUE(loadSettings());
    EXPECT_EQ(consolePreferences.show_temp, 3);
    EXPECT_EQ(consolePreferences.color_W, 13);
    EXPECT_EQ(consolePreferences.id_device_tray, 1);
}

TEST_F(ConnectionDialogs, StartAtLogOnIsStoredOnlyWhenTheRegistrationWorked)
{
    Prev_dlg dialog;
    // This program path is written into the autostart entry under XDG_CONFIG_HOME.
    dialog.setProgramPath(QStringLiteral("/usr/bin/TarnwatchAdmin"));
    dialog.form()->checkStartup->setChecked(true);
    clickOk(dialog.form()->buttonBox);
    EXPECT_EQ(consolePreferences.startup, 1);
    EXPECT_TRUE(QFile::exists(autostartEntryPath()));

    // An autostart folder that cannot be made: the preference keeps its old value.
    QFile blocker(m_config.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file now stands where the config folder should be, so no folder can be created
    // beneath it.
    ScopedVariable blocked("XDG_CONFIG_HOME", blocker.fileName().toUtf8());
    setDefaultPreferences();
    Prev_dlg second;
    second.form()->checkStartup->setChecked(true);
    clickOk(second.form()->buttonBox);
    // Registration failed, so startup keeps the default 0 that was set just before.
    EXPECT_EQ(consolePreferences.startup, 0);
}

#include "connection_dialogs_test.moc"
