// The SMTP test window.
#include "console/ui/smtp_test.h"

#include "console/core/host_settings_edit.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shown in the label whenever the test fails, including after a timeout.
const char FailedText[] = "The test did't pass. Check your SMTP settings.";

} // namespace

// Builds a bold status label, a list that takes the spare height, and a Close button pushed right
// by a stretch.
void smtp_testClass::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("smtp_testClass"));
    dialog->setWindowTitle(QStringLiteral("SMTP Test"));
    dialog->resize(560, 400);
    auto *layout = new QVBoxLayout(dialog);
    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    layout->addWidget(label);
    listWidget = new QListWidget(dialog);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    layout->addWidget(listWidget, 1);
    pushButton = new QPushButton(QStringLiteral("Close"), dialog);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(pushButton);
    layout->addLayout(buttons);
}

smtp_test::smtp_test(QWidget *parent)
    : QDialog(parent)
    , ui(new smtp_testClass)
    , m_timer(new QTimer(this))
{
    ui->setupUi(this);
    // One shot of the timer is the whole time limit: when it fires, the test counts as failed.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &smtp_test::timeLimitReached);
    connect(ui->pushButton, &QPushButton::clicked, this, &QDialog::accept);
}

smtp_test::~smtp_test()
{
    // The form holder is not a QObject, so it is deleted here; the widgets themselves belong to
    // the dialog.
    delete ui;
}

bool smtp_test::testRunning() const
{
    // A test counts as running exactly while the timer is active. finish stops it.
    return m_timer->isActive();
}

QString smtp_test::labelText() const
{
    return ui->label->text();
}

QStringList smtp_test::lines() const
{
    QStringList found;
    for (int i = 0; i < ui->listWidget->count(); ++i)
        found << ui->listWidget->item(i)->text();
    return found;
}

void smtp_test::startTest(const QString &password)
{
    // Keeps the Base64 of the UTF-8 password so transcript lines can be compared exactly. An empty
    // password leaves this empty, and then no line is masked.
    m_passwordLine = password.isEmpty() ? QString() : QString::fromLatin1(password.toUtf8().toBase64());
    ui->pushButton->setEnabled(false);
    ui->label->setText(QStringLiteral("SMTP testing please wait..."));
    ui->listWidget->clear();
    m_timer->start(m_timeLimitMs);
}

void smtp_test::testCompleted(const QString &result)
{
    // Also ignores any answer that arrives before startTest or after an earlier answer has
    // finished the test.
    if (!m_timer->isActive())
        return; // an answer after the time limit: the window already says the test failed
    QStringList resultLines = result.split(QLatin1Char('\n'));
    for (QString &line : resultLines) {
        // Removing "\r" lets CRLF lines compare equal to the stored Base64.
        line.remove(QLatin1Char('\r'));
        // The password stays hidden here as in the dialog.
        if (!m_passwordLine.isEmpty() && line == m_passwordLine)
            line = QStringLiteral("********");
    }
    // Trailing empty pieces, such as the one after a final newline, are dropped so the list gets
    // no blank rows.
    while (!resultLines.isEmpty() && resultLines.last().isEmpty())
        resultLines.removeLast();
    ui->listWidget->addItems(resultLines);
    // The server's last answer (the refusal, when there is one) comes last: keep it in view.
    ui->listWidget->scrollToBottom();
    // Pass or fail is decided on the raw result, not on the masked lines.
    finish(smtpTestPassed(result));
}

void smtp_test::timeLimitReached()
{
    // finish runs first, so the label says the test failed and Close is enabled before the timeout
    // line is appended.
    finish(false);
    ui->listWidget->addItem(QStringLiteral("SMTP error: Timeout 40 s."));
}

void smtp_test::finish(bool passed)
{
    // Stopping the timer makes any later answer fall into testCompleted's early return.
    m_timer->stop();
    ui->pushButton->setEnabled(true);
    ui->label->setText(passed ? QStringLiteral("The test passed.") : QString::fromLatin1(FailedText));
}

void smtp_test::closeEvent(QCloseEvent *event)
{
    // Ignored together with the empty reject below: neither the title bar's close nor Escape
    // closes the window, only Close (accept) does.
    event->ignore();
}

void smtp_test::reject()
{
    // Escape and the window's close request do nothing; the button closes the window.
}
