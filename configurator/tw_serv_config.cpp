// The configurator's window: button states, the settings boxes, and the commands in the background.
#include "configurator/tw_serv_config.h"

#include "configurator/background_call.h"
#include "platform/firewall.h"
#include "platform/service_manager.h"
#include "ui_tw_serv_config.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>

namespace {

// This is both the timer's period for service checks and the pause between checks while Apply
// waits for the service to stop.
constexpr int CheckIntervalMs = 100;
// Together with CheckIntervalMs, this lets Apply wait about 50 × 100 ms = 5 s for the service to
// stop before it gives up.
constexpr int StopChecks = 50;
// The pause between the stop that Apply caused and the restart.
constexpr int RestartDelayMs = 1000;

// The result of one background command: whether it succeeded, and the system's words when it did
// not.
struct CommandOutcome {
    bool ok = false;
    QString error;
};

// It carries the port it was asked about, so a late answer can be matched against the spin box.
struct PortState {
    int port = 0;
    bool open = false;
    QString error;
};

// Apply's first steps: the service stopped, then the values written.
struct ApplyOutcome {
    bool wasRunning = false;
    // It is true by default, so a service that was not running counts as stopped and Apply goes
    // straight to writing.
    bool stopped = true;
    bool written = false;
    QString error;
};

ConfiguratorMessage message(
    ConfiguratorMessage::Kind kind, const QString &title, const QString &text, const QString &detail = QString())
{
    return ConfiguratorMessage { kind, title, text, detail };
}

} // namespace

// The window's pictures live in this static library; the linker keeps them only when asked.
static void initResources()
{
    // Q_INIT_RESOURCE has to be used outside any namespace, which is why this helper sits after
    // the anonymous namespace and not inside it.
    Q_INIT_RESOURCE(tw_serv_config);
}

ConfiguratorTarget localServiceTarget()
{
    return ConfiguratorTarget { serviceExecutablePath(), &serviceRunning };
}

TwServConfig::TwServConfig(const ConfiguratorTarget &target, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::TwServConfigClass)
    , m_target(target)
{
    initResources();
    // Registering the type lets a ConfiguratorMessage pass through queued connections, such as a
    // messageShown receiver on another thread.
    qRegisterMetaType<ConfiguratorMessage>();
    ui->setupUi(this);
    setFixedSize(530, 170);
    m_progressLabel = new QLabel(this);
    m_progressBar = new QProgressBar(this);
    // A range of 0 to 0 turns the bar into a busy indicator with no percentage.
    m_progressBar->setRange(0, 0);
    m_progressBar->setMaximumWidth(120);
    m_progressBar->setMaximumHeight(14);
    m_progressBar->hide();
    ui->statusBar->addWidget(m_progressLabel, 1);
    ui->statusBar->addPermanentWidget(m_progressBar);
    connect(ui->pushButton, &QPushButton::clicked, this, &TwServConfig::startService);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &TwServConfig::stopService);
    connect(ui->pushButton_4, &QPushButton::clicked, this, &TwServConfig::closePort);
    connect(ui->pushButton_5, &QPushButton::clicked, this, &TwServConfig::openPort);
    // Until the first checks answer, no command is offered.
    for (QPushButton *button : { ui->pushButton, ui->pushButton_2, ui->pushButton_4, ui->pushButton_5 })
        button->setEnabled(false);
    m_checkTimer.setInterval(CheckIntervalMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &TwServConfig::checkProc);
    // The first checks start from the event loop, not from the constructor, so the caller can
    // connect to initialized first; initSystem may also close the window.
    QTimer::singleShot(10, this, &TwServConfig::initSystem);
}

TwServConfig::~TwServConfig()
{
    delete ui;
}

// setupUi connects this slot by its name. Each new port value starts a fresh firewall query, and
// answers for older values are dropped.
void TwServConfig::on_spinBox_3_valueChanged(int)
{
    refreshFirewallButtons();
}

void TwServConfig::on_pushButton_3_clicked()
{
    // The values are read before setBusy disables the boxes. The check and the path are copied so
    // that the pool threads never touch the window.
    const ServiceValues values = boxValues();
    const std::function<bool()> running = m_target.running;
    const QString executable = m_target.executable;
    setBusy(true, tr("Stopping the service..."));
    runInBackground<ApplyOutcome>(
        this,
        [running, executable]() {
            ApplyOutcome outcome;
            // The stop's own result is not used; polling in the next stage decides whether the
            // service stopped, and only the error text is kept.
            outcome.wasRunning = running();
            if (outcome.wasRunning)
                ::stopService(executable, outcome.error);
            return outcome;
        },
        [this, values, running](ApplyOutcome stopping) {
            setBusy(true, tr("Writing the settings..."));
            runInBackground<ApplyOutcome>(
                this,
                [stopping, values, running]() {
                    ApplyOutcome outcome = stopping;
                    if (outcome.wasRunning) {
                        outcome.stopped = false;
                        for (int check = 0; check < StopChecks && !outcome.stopped; ++check) {
                            outcome.stopped = !running();
                            if (!outcome.stopped)
                                QThread::msleep(CheckIntervalMs);
                        }
                    }
                    // A service still running would write its own values back when it stops.
                    outcome.written = outcome.stopped && saveServiceValues(values);
                    return outcome;
                },
                [this](ApplyOutcome outcome) {
                    applyStopped(outcome.wasRunning, outcome.stopped, outcome.written, outcome.error);
                });
        });
}

void TwServConfig::applyStopped(bool wasRunning, bool stopped, bool written, const QString &stopError)
{
    if (!stopped) {
        // The values stay as they were: the running service would overwrite them when it stops.
        setBusy(false);
        checkProc();
        showMessage(message(ConfiguratorMessage::Error, QStringLiteral("Error"),
            QStringLiteral("Unable to stop Orvex Disk Monitor service."),
            stopError.isEmpty() ? tr("The settings were not changed.")
                                : tr("The settings were not changed. %1").arg(stopError)));
        emit applyFinished(false);
        return;
    }
    // No restart is needed when the service was not running before Apply.
    if (!wasRunning) {
        applyWritten(false, written);
        return;
    }
    setBusy(true, tr("Starting the service..."));
    // The busy state stays on during the delay, so no command can slip in between the write and
    // the restart.
    QTimer::singleShot(RestartDelayMs, this, [this, written]() { applyWritten(true, written); });
}

void TwServConfig::applyWritten(bool wasRunning, bool written)
{
    // finish reports the write first and then any restart failure, so a failed restart after a
    // good write shows two boxes. applyFinished carries only the write's result.
    auto finish = [this, written](const CommandOutcome &restart) {
        setBusy(false);
        checkProc();
        if (written)
            showMessage(message(ConfiguratorMessage::Information, QStringLiteral("Info"),
                QStringLiteral("Changes applied successfully.")));
        else
            showMessage(message(ConfiguratorMessage::Error, QStringLiteral("Error"),
                QStringLiteral("Unable to change settings. Admin's rights are required.")));
        if (!restart.ok)
            showMessage(message(ConfiguratorMessage::Error, QStringLiteral("Error"),
                QStringLiteral("Unable to start Orvex Disk Monitor service."), restart.error));
        emit applyFinished(written);
    };
    if (!wasRunning) {
        // A service that was not running is not started, and the empty success keeps the restart
        // error box from appearing.
        finish(CommandOutcome { true, QString() });
        return;
    }
    const QString executable = m_target.executable;
    runInBackground<CommandOutcome>(
        this,
        [executable]() {
            CommandOutcome outcome;
            outcome.ok = ::startService(executable, outcome.error);
            return outcome;
        },
        finish);
}

void TwServConfig::checkProc()
{
    // The flag keeps the 100 ms timer from stacking checks when one check takes longer than the
    // interval. Without a running check there is nothing to ask.
    if (m_checkInFlight || !m_target.running)
        return;
    m_checkInFlight = true;
    // The answer is stored even while busy, when showServiceState ignores it; setBusy(false) later
    // shows the stored value.
    runInBackground<bool>(this, m_target.running, [this](bool running) {
        m_checkInFlight = false;
        m_serviceRunning = running;
        showServiceState(running);
    });
}

void TwServConfig::startService()
{
    // The leading :: picks the free function, not this member of the same name. The same holds in
    // stopService and applyWritten.
    runServiceCommand(
        tr("Starting the service..."), ::startService, QStringLiteral("Unable to start Orvex Disk Monitor service."));
}

void TwServConfig::stopService()
{
    runServiceCommand(
        tr("Stopping the service..."), ::stopService, QStringLiteral("Unable to stop Orvex Disk Monitor service."));
}

void TwServConfig::runServiceCommand(
    const QString &progress, bool (*command)(const QString &, QString &), const QString &failure)
{
    const QString executable = m_target.executable;
    setBusy(true, progress);
    runInBackground<CommandOutcome>(
        this,
        [executable, command]() {
            CommandOutcome outcome;
            outcome.ok = command(executable, outcome.error);
            return outcome;
        },
        [this, failure](CommandOutcome outcome) {
            setBusy(false);
            // This asks for a fresh check so the buttons follow the new state. If a check is
            // already in flight, this one is skipped and a later tick catches up.
            checkProc();
            if (!outcome.ok)
                showMessage(message(ConfiguratorMessage::Error, QStringLiteral("Error"), failure, outcome.error));
            emit commandFinished(outcome.ok);
        });
}

void TwServConfig::openPort()
{
    runFirewallCommand(true);
}

void TwServConfig::closePort()
{
    runFirewallCommand(false);
}

void TwServConfig::runFirewallCommand(bool open)
{
    // The port is read once here and captured, so changing the box during the command does not
    // change which port is opened, closed or named in the message.
    const quint16 port = static_cast<quint16>(ui->spinBox_3->value());
    setBusy(true,
        open ? tr("Opening port %1 in the firewall...").arg(port) : tr("Closing port %1 in the firewall...").arg(port));
    runInBackground<CommandOutcome>(
        this,
        [open, port]() {
            CommandOutcome outcome;
            outcome.ok = open ? openFirewallPort(port, outcome.error) : closeFirewallPort(port, outcome.error);
            return outcome;
        },
        [this, open, port](CommandOutcome outcome) {
            // There is no checkProc here, because setBusy(false) queries the firewall again, and
            // that sets the open and close buttons.
            setBusy(false);
            if (!outcome.ok)
                showMessage(message(ConfiguratorMessage::Error, QStringLiteral("Error"),
                    open ? QStringLiteral("Unable to open port %1 in the firewall.").arg(port)
                         : QStringLiteral("Unable to close port %1 in the firewall.").arg(port),
                    outcome.error));
            emit commandFinished(outcome.ok);
        });
}

void TwServConfig::initSystem()
{
    // When the service program is missing or not executable, the window reports it, emits
    // initialized(false) and closes before the timer is started.
    if (m_target.executable.isEmpty() || !QFileInfo(m_target.executable).isExecutable()) {
        showMessage(message(ConfiguratorMessage::Warning, QStringLiteral("Warning"),
            QStringLiteral("Not installed Orvex Disk Monitor Service.")));
        emit initialized(false);
        close();
        return;
    }
    m_checkTimer.start();
    checkProc();
    // Loading may change the port box and so start a firewall query of its own.
    loadSettings();
    // setValue emits no change when the loaded port equals the box's current value, so this
    // explicit refresh sets the firewall buttons in either case.
    refreshFirewallButtons();
    emit initialized(true);
}

bool TwServConfig::loadSettings()
{
    // The values are seeded from the boxes, so any field that loadServiceValues leaves alone keeps
    // what the box showed. initSystem does not use the returned completeness.
    ServiceValues values = boxValues();
    const bool complete = loadServiceValues(values);
    ui->spinBox_3->setValue(values.port);
    ui->spinBox_2->setValue(values.smartMinutes);
    ui->spinBox->setValue(values.freeSpaceMinutes);
    return complete;
}

bool TwServConfig::saveSettings()
{
    return saveServiceValues(boxValues());
}

ServiceValues TwServConfig::boxValues() const
{
    ServiceValues values;
    values.port = ui->spinBox_3->value();
    values.smartMinutes = ui->spinBox_2->value();
    values.freeSpaceMinutes = ui->spinBox->value();
    return values;
}

void TwServConfig::showMessage(const ConfiguratorMessage &shown)
{
    // The array is indexed by kind, so its order has to follow ConfiguratorMessage::Kind.
    static const QMessageBox::Icon Icons[] = { QMessageBox::Information, QMessageBox::Warning, QMessageBox::Critical };
    auto *box
        = new QMessageBox(Icons[shown.kind], shown.title, shown.text, QMessageBox::Ok, isVisible() ? this : nullptr);
    box->setInformativeText(shown.detail);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, unlike exec(), so background answers keep arriving while the box is
    // up. WA_DeleteOnClose frees the box when it is dismissed.
    box->open();
    emit messageShown(shown);
}

void TwServConfig::setBusy(bool busy, const QString &progressText)
{
    // A call without text clears the status label, which refreshFirewallButtons may then fill with
    // a firewall error.
    m_busy = busy;
    m_progressLabel->setText(progressText);
    m_progressBar->setVisible(busy);
    for (QWidget *input :
        std::initializer_list<QWidget *> { ui->spinBox, ui->spinBox_2, ui->spinBox_3, ui->pushButton_3 })
        input->setEnabled(!busy);
    if (busy) {
        // All four command buttons are turned off, so only one command runs at a time. When the
        // command ends, they come back from the last known service and firewall state.
        for (QPushButton *button : { ui->pushButton, ui->pushButton_2, ui->pushButton_4, ui->pushButton_5 })
            button->setEnabled(false);
        return;
    }
    showServiceState(m_serviceRunning);
    refreshFirewallButtons();
}

void TwServConfig::showServiceState(bool running)
{
    // While busy, the buttons stay off whatever a check reports.
    if (m_busy)
        return;
    ui->pushButton_2->setEnabled(running);
    ui->pushButton->setEnabled(!running);
}

void TwServConfig::refreshFirewallButtons()
{
    // For example, with the box at 5000 this asks about 5000. If the box moves to 5001 before the
    // answer arrives, the check below drops that answer and the query for 5001 decides.
    const quint16 port = static_cast<quint16>(ui->spinBox_3->value());
    runInBackground<PortState>(
        this,
        [port]() {
            PortState state;
            state.port = port;
            state.open = firewallPortOpen(port, state.error);
            return state;
        },
        [this](PortState state) {
            // An answer for a port the box no longer shows, or one overtaken by a command.
            if (m_busy || state.port != ui->spinBox_3->value())
                return;
            // Close is offered only for an open port, and Open only for a closed one.
            ui->pushButton_4->setEnabled(state.open);
            ui->pushButton_5->setEnabled(!state.open);
            if (!state.error.isEmpty())
                m_progressLabel->setText(tr("The firewall could not be read: %1").arg(state.error));
            else
                m_progressLabel->clear();
            emit firewallStateShown(state.port, state.open);
        });
}
