// The modify-connection dialog against the real service: new thresholds and intervals reach the
// service and outlive its restart, and the SMTP test runs a real mail dialogue on loopback.
#include "common/scramble.h"
#include "console/console_test_support.h"
#include "console/core/new_host.h"
#include "console/ui/add_edit_host.h"
#include "console/ui/smtp_test.h"
#include "support/service_process.h"
#include "support/smtp_test_server.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

// Field separator of the service's ready greeting; the restarted service's greeting is split on it
// so single settings can be read by position.
const QString Separator = QStringLiteral("]![");
// The only password the loopback mail server accepts for user watcher; the passing test sends it
// and the failing test sends another.
const QString Password = QStringLiteral("s3cret-Pw");

// Creates the screenshot folder first so the save does not fail on a missing directory, then
// writes the widget's current rendering as a PNG named after the case.
void saveScreenshot(QWidget *widget, const QString &name)
{
    QDir().mkpath(TARNWATCH_SCREENSHOT_DIR);
    widget->grab().save(QStringLiteral(TARNWATCH_SCREENSHOT_DIR "/%1.png").arg(name));
}

QString readText(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty string, so the later contains() checks fail
    // and dump the text instead of crashing.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The clear text of every line of the service's scrambled ini file.
QStringList iniLines(const ServiceProcess &service)
{
    QStringList lines;
    // The file holds one scrambled entry per line. Blank lines are dropped and each line is
    // trimmed before unscrambling, so a trailing carriage return does not end up in the clear
    // text.
    const QString text = readText(QDir(service.homeDirectory()).filePath(QStringLiteral("TarnwatchService.ini")));
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << unscrambleText(line.trimmed());
    return lines;
}

} // namespace

class DialogsAgainstService : public HostTableTest {
protected:
    // `port` 0: a free port; a restart passes the port the service saved.
    void startService(quint16 port = 0)
    {
        // If the start fails, the service's captured output is printed to explain why.
        ASSERT_TRUE(service.start(port)) << service.output().constData();
        // Waits up to 90 s for the first greeting, which must begin with VER before any test talks
        // to the service.
        ASSERT_TRUE(waitForReadyGreeting(service.port(), 90000).startsWith(QStringLiteral("VER")));
    }
    // This computer as the console's only host, polled once.
    void addPolledHost()
    {
        // Adds one host table row that points at the running service's port on this computer.
        addHost(makeNewHost(HostThisComputer, QString(), service.port()));
        SMART_Tcp_Timer *client = hostTable[0].client.get();
        // runExchange returns how many exchanges finished. Exactly one GET must complete and set
        // lastExchangeOk before a dialog edits the host, so the dialog works on a host that
        // answered.
        ASSERT_EQ(runExchange(client, [client] { client->getSMART_Info(); }), 1);
        ASSERT_TRUE(hostTable[0].lastExchangeOk) << client->lastErrorText().toStdString();
    }

    // Fake-disk description that the service starts with.
    ServiceProcess service { QStringLiteral("healthy-desktop.json") };
};

TEST_F(DialogsAgainstService, TheModifyDialogChangesThresholdsAndIntervalsWhichTheServiceKeeps)
{
    startService();
    addPolledHost();
    SMART_Tcp_Timer *client = hostTable[0].client.get();

    add_edit_host dialog(0);
    dialog.show();
    add_edit_hostClass *ui = dialog.form();
    // 2 minutes is 120000 ms and 1 hour is 3600000 ms; the restarted service's greeting must
    // report these values.
    ui->spinSmart->setValue(2);
    ui->comboSmartUnit->setCurrentIndex(1); // minutes
    ui->spinFreeSpace->setValue(1);
    ui->comboFreeSpaceUnit->setCurrentIndex(2); // hours
    // 45 seconds is written to the host table as 45000 ms as soon as OK is pressed, before any
    // network reply.
    ui->spinPoll->setValue(45);
    ui->comboPollUnit->setCurrentIndex(0); // seconds
    ui->spinWarnTemp->setValue(48);
    ui->spinCritTemp->setValue(58);
    ui->checkEmail->setChecked(true);
    ui->lineServer->setText(QStringLiteral("mail.example.org"));
    // The spies are attached before OK so that neither the SET exchange the dialog starts nor the
    // settingsUpdated that follows it can be missed.
    QSignalSpy completed(client, &SMART_Tcp_Timer::getSMART_Info_completed);
    QSignalSpy updated(client, &SMART_Tcp_Timer::settingsUpdated);
    QTest::mouseClick(ui->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(hostTable[0].pollInterval, 45000);

    ASSERT_TRUE(completed.wait(20000)) << "the SET exchange";
    EXPECT_EQ(client->lastError(), 0) << client->lastErrorText().toStdString();
    // Waiting for settingsUpdated ensures the client has gone back to idle polling before the
    // service is stopped.
    ASSERT_TRUE(updated.wait(5000)) << "the idle hand-over after the SET exchange";

    // The port is kept so the restarted service listens where the console's host already points.
    const quint16 port = service.port();
    EXPECT_EQ(service.stop(), 0);
    startService(port);
    // Positions traced from the values set above: 3 is the SMART interval (120000), 4 the
    // free-space interval (3600000), 8 the e-mail flag, 13 the SMTP server, and 18 and 19 the
    // warning and critical temperatures. At least 23 fields must be present.
    const QStringList greeting = waitForReadyGreeting(service.port()).split(Separator);
    ASSERT_GE(greeting.size(), 23);
    EXPECT_EQ(greeting.at(3), QStringLiteral("120000"));
    EXPECT_EQ(greeting.at(4), QStringLiteral("3600000"));
    EXPECT_EQ(greeting.at(8), QStringLiteral("1"));
    EXPECT_EQ(greeting.at(13), QStringLiteral("mail.example.org"));
    EXPECT_EQ(greeting.at(18), QStringLiteral("48"));
    EXPECT_EQ(greeting.at(19), QStringLiteral("58"));

    // The machine hive holds the intervals in seconds, the ini file the thresholds.
    const QString hive = readText(QDir(service.etcDirectory()).filePath(QStringLiteral("registry.reg")));
    // The hive stores seconds: dword 0x78 is 120 (2 minutes) and 0xe10 is 3600 (1 hour).
    EXPECT_TRUE(hive.contains(QStringLiteral("\"SMARTPollInterval\"=dword:00000078"))) << hive.toStdString();
    EXPECT_TRUE(hive.contains(QStringLiteral("\"FreeSpacePollInterval\"=dword:00000e10"))) << hive.toStdString();
    const QStringList ini = iniLines(service);
    // On failure the joined clear-text lines are printed to show what the file did hold.
    EXPECT_TRUE(ini.contains(QStringLiteral("wTemp=48"))) << ini.join('|').toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("cTemp=58")));
    EXPECT_TRUE(ini.contains(QStringLiteral("emailNotify=1")));
    EXPECT_TRUE(ini.contains(QStringLiteral("smtpServer=mail.example.org")));
}

class SmtpTestThroughService : public DialogsAgainstService {
protected:
    // The order matters. The mail server runs first so its port is known when runTest fills the
    // dialog, and the service is started and polled before any test opens the dialog.
    void SetUp() override
    {
        DialogsAgainstService::SetUp();
        // The server accepts only user watcher with Password.
        ASSERT_TRUE(mailServer.start({ "--auth", "watcher:" + Password })) << mailServer.errors().toStdString();
        startService();
        addPolledHost();
    }
    // Fills the dialog's SMTP settings and presses "Test"; returns the test window once the
    // service's answer came.
    smtp_test *runTest(add_edit_host &dialog, const QString &password)
    {
        add_edit_hostClass *ui = dialog.form();
        ui->lineFrom->setText(QStringLiteral("tarnwatch@example.test"));
        ui->lineTo->setText(QStringLiteral("admin@example.test"));
        ui->lineSubject->setText(QStringLiteral("Disk alert"));
        ui->lineServer->setText(QStringLiteral("127.0.0.1"));
        // The service connects on loopback to whichever port the test mail server picked.
        ui->spinSmtpPort->setValue(mailServer.port());
        ui->groupAuth->setChecked(true);
        ui->lineUser->setText(QStringLiteral("watcher"));
        ui->linePassword->setText(password);
        // The window is fetched before the click so the checks below look at the same object the
        // click shows.
        smtp_test *window = dialog.testWindow();
        QTest::mouseClick(ui->buttonTest, Qt::LeftButton);
        EXPECT_TRUE(window->isVisible());
        // Right after the click, before any answer arrives, the window must be visible, running
        // and showing the waiting text.
        EXPECT_TRUE(window->testRunning());
        EXPECT_EQ(window->labelText(), QStringLiteral("SMTP testing please wait..."));
        QElapsedTimer waited;
        waited.start();
        // Polls every 20 ms for at most 30 s while the event loop keeps running, so the service's
        // answer can be delivered. A hung test then fails on testRunning instead of blocking.
        while (window->testRunning() && waited.elapsed() < 30000)
            QTest::qWait(20);
        EXPECT_FALSE(window->testRunning());
        return window;
    }

    SmtpTestServer mailServer;
};

TEST_F(SmtpTestThroughService, TheTestButtonSendsARealMailAndShowsThatTheTestPassed)
{
    add_edit_host dialog(0);
    dialog.show();
    smtp_test *window = runTest(dialog, Password);
    EXPECT_EQ(window->labelText(), QStringLiteral("The test passed."));
    const QStringList lines = window->lines();
    ASSERT_FALSE(lines.isEmpty());
    // The transcript begins with the server's 220 greeting and contains its 221 reply, so the
    // whole dialogue ran.
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("220 "))) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("221 Bye"))) << lines.join('|').toStdString();
    EXPECT_TRUE(window->form()->pushButton->isEnabled());
    // The password went out (the login worked) but is listed masked.
    EXPECT_FALSE(lines.contains(QString::fromLatin1(Password.toUtf8().toBase64())));
    EXPECT_TRUE(lines.contains(QStringLiteral("********"))) << lines.join('|').toStdString();
    saveScreenshot(window, QStringLiteral("dialog_smtp_test_passed"));

    const QList<QJsonObject> mails = mailServer.mails();
    // Exactly one mail reached the server. It was logged in as watcher, and its body names the
    // computer by the loopback address.
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails.at(0).value(QStringLiteral("login")).toString(), QStringLiteral("watcher"));
    EXPECT_TRUE(mails.at(0)
                    .value(QStringLiteral("content"))
                    .toString()
                    .contains(QStringLiteral("Test message from computer: 127.0.0.1")));
    // The dialog's settings were only tested, not sent.
    EXPECT_TRUE(hostTable[0].smtpServer.isEmpty());
}

TEST_F(SmtpTestThroughService, AWrongPasswordShowsTheFailureAndTheServersAnswer)
{
    add_edit_host dialog(0);
    dialog.show();
    smtp_test *window = runTest(dialog, QStringLiteral("wrong"));
    EXPECT_EQ(window->labelText(), QStringLiteral("The test did't pass. Check your SMTP settings."));
    const QStringList lines = window->lines();
    // A rejected login shows both the console's error line and the server's 535 reply, and the
    // server stores no mail.
    EXPECT_TRUE(lines.contains(QStringLiteral("SMTP error: Unexpected reply from SMTP server.")))
        << lines.join('|').toStdString();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &line) { return line.startsWith("535"); }))
        << lines.join('|').toStdString();
    EXPECT_TRUE(mailServer.mails().isEmpty());
    saveScreenshot(window, QStringLiteral("dialog_smtp_test_failed"));
}
