// The modify-connection dialog: loading a host's values, checking and applying them, the SMTP test.
#include "console/ui/add_edit_host.h"

#include "console/core/host_record.h"
#include "console/core/interval_units.h"
#include "console/core/smart_tcp_timer.h"
#include "console/ui/dialog_messages.h"
#include "console/ui/smtp_test.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QUrl>

namespace {

// Title of each warning this dialog shows.
const char MessageTitle[] = "Orvex Hard Disk Monitor";

void showInterval(QSpinBox *spin, QComboBox *unit, qint64 ms)
{
    const IntervalPresentation shown = presentInterval(ms);
    // Bounded while still a qint64, so a value beyond the spin box's range shows at the nearest
    // limit instead of wrapping in the int cast.
    spin->setValue(static_cast<int>(qBound<qint64>(spin->minimum(), shown.value, spin->maximum())));
    // The unit index from presentInterval is used as the combo index, so the combo's item order
    // must match the interval units.
    unit->setCurrentIndex(shown.unit);
}

qint64 readInterval(const QSpinBox *spin, const QComboBox *unit)
{
    // Inverse of showInterval, converting value and unit index back to milliseconds.
    return intervalFromPresentation(spin->value(), unit->currentIndex());
}

} // namespace

// The buttons are connected before the index check. An out-of-range index gives a dialog whose
// fields keep their designer defaults and which never receives a test result.
add_edit_host::add_edit_host(int host, QWidget *parent)
    : QDialog(parent)
    , ui(new add_edit_hostClass)
    , m_host(host)
    , m_testWindow(new smtp_test(this))
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &add_edit_host::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->buttonTest, &QPushButton::clicked, this, &add_edit_host::testSmtp);
    connect(ui->buttonGetAccount, &QPushButton::clicked, this, &add_edit_host::openSmtpAccountPage);
    connect(ui->buttonReveal, &QToolButton::toggled, this, &add_edit_host::setPasswordVisible);
    if (host < 0 || host >= static_cast<int>(hostTable.size()))
        return;
    const HostRecord &record = hostTable[static_cast<size_t>(host)];
    // A host by name shows its name, a host by address shows its address, and any other kind is
    // labelled as the local computer.
    switch (record.kind) {
    case HostByName:
        ui->labelKind->setText(QStringLiteral("Computer Name:"));
        ui->lineAddress->setText(record.hostName);
        break;
    case HostByAddress:
        ui->labelKind->setText(QStringLiteral("IP Address:"));
        ui->lineAddress->setText(record.address.toString());
        break;
    default:
        ui->labelKind->setText(QStringLiteral("Local Computer:"));
        ui->lineAddress->setText(record.address.toString());
        break;
    }
    load(editValuesOf(record));
    // Only a host with a client can report a test result. Every result of that client arrives here
    // and is filtered by host index.
    if (SMART_Tcp_Timer *client = record.client.get())
        connect(client, &SMART_Tcp_Timer::smtpTestCompleted, this, &add_edit_host::smtpTestCompleted);
}

add_edit_host::~add_edit_host()
{
    // ui is a plain pointer and is deleted here; the child widgets are deleted by Qt.
    delete ui;
}

void add_edit_host::load(const HostEditValues &v)
{
    ui->spinPort->setValue(v.port);
    showInterval(ui->spinPoll, ui->comboPollUnit, v.pollInterval);
    showInterval(ui->spinSmart, ui->comboSmartUnit, v.smartInterval);
    showInterval(ui->spinFreeSpace, ui->comboFreeSpaceUnit, v.freeSpaceInterval);
    ui->spinWarnTemp->setValue(v.warnTemp);
    ui->spinCritTemp->setValue(v.critTemp);
    ui->checkPopup->setChecked(v.popupNotify);
    ui->checkEmail->setChecked(v.emailNotify);
    ui->checkEventLog->setChecked(v.logSysEvLog);
    ui->checkMonitoring->setChecked(v.monitoring);
    ui->lineFrom->setText(v.smtpFrom);
    ui->lineTo->setText(v.smtpTo);
    ui->lineSubject->setText(v.smtpSubj);
    ui->lineServer->setText(v.smtpServer);
    ui->spinSmtpPort->setValue(v.smtpPort);
    ui->groupAuth->setChecked(v.smtpNeedAuth);
    ui->lineUser->setText(v.smtpUser);
    ui->linePassword->setText(v.smtpPass);
}

HostEditValues add_edit_host::values() const
{
    HostEditValues v;
    v.port = static_cast<quint16>(ui->spinPort->value());
    v.pollInterval = readInterval(ui->spinPoll, ui->comboPollUnit);
    v.smartInterval = readInterval(ui->spinSmart, ui->comboSmartUnit);
    v.freeSpaceInterval = readInterval(ui->spinFreeSpace, ui->comboFreeSpaceUnit);
    v.warnTemp = ui->spinWarnTemp->value();
    v.critTemp = ui->spinCritTemp->value();
    v.popupNotify = ui->checkPopup->isChecked();
    v.emailNotify = ui->checkEmail->isChecked();
    v.logSysEvLog = ui->checkEventLog->isChecked();
    v.monitoring = ui->checkMonitoring->isChecked();
    v.smtpFrom = ui->lineFrom->text();
    v.smtpTo = ui->lineTo->text();
    v.smtpSubj = ui->lineSubject->text();
    v.smtpServer = ui->lineServer->text();
    v.smtpPort = ui->spinSmtpPort->value();
    v.smtpNeedAuth = ui->groupAuth->isChecked();
    v.smtpUser = ui->lineUser->text();
    v.smtpPass = ui->linePassword->text();
    return v;
}

void add_edit_host::accept()
{
    // The values are checked and applied only on OK, so cancelling leaves the host record
    // untouched.
    const HostEditValues v = values();
    const QString problem = hostEditProblem(v);
    if (!problem.isEmpty()) {
        showWarning(this, QString::fromLatin1(MessageTitle), problem);
        return;
    }
    // applyHostEdit runs only after hostEditProblem found nothing, and the dialog closes only
    // then.
    applyHostEdit(m_host, v);
    QDialog::accept();
}

void add_edit_host::testSmtp()
{
    const HostEditValues v = values();
    // Runs the same check as OK, so the test uses values that could also be saved, even though
    // they are not saved yet.
    const QString problem = hostEditProblem(v);
    if (!problem.isEmpty()) {
        showWarning(this, QString::fromLatin1(MessageTitle), problem);
        return;
    }
    // The password goes to the test window only when authentication is on.
    m_testWindow->startTest(v.smtpNeedAuth ? v.smtpPass : QString());
    // Centers the test window over the dialog before opening it.
    m_testWindow->move(geometry().center() - m_testWindow->rect().center());
    m_testWindow->open();
    // The dialog's unsaved fields are sent, not the host record's.
    startSmtpTest(m_host, smtpTestFields(v));
}

void add_edit_host::smtpTestCompleted(int host, const QString &result)
{
    // Results for other host indexes are ignored.
    if (host == m_host)
        m_testWindow->testCompleted(result);
}

void add_edit_host::openSmtpAccountPage()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(SmtpAccountHelpUrl)));
}

void add_edit_host::setPasswordVisible(bool visible)
{
    // The button text names the action the next toggle performs.
    ui->linePassword->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    ui->buttonReveal->setText(visible ? QStringLiteral("Hide") : QStringLiteral("Show"));
}
