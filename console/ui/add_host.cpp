// The add-connection dialog.
#include "console/ui/add_host.h"

#include "console/core/new_host.h"
#include "console/ui/dialog_messages.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

void add_hostClass::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("add_hostClass"));
    dialog->setWindowTitle(QStringLiteral("Connect to another computer..."));
    auto *layout = new QVBoxLayout(dialog);
    auto *grid = new QGridLayout;
    radioLocal = new QRadioButton(QStringLiteral("Local Computer"), dialog);
    radioLocal->setObjectName(QStringLiteral("radioLocal"));
    radioName = new QRadioButton(QStringLiteral("Computer Name"), dialog);
    radioName->setObjectName(QStringLiteral("radioName"));
    lineName = new QLineEdit(dialog);
    lineName->setObjectName(QStringLiteral("lineName"));
    radioAddress = new QRadioButton(QStringLiteral("IP Address"), dialog);
    radioAddress->setObjectName(QStringLiteral("radioAddress"));
    lineAddress = new QLineEdit(dialog);
    lineAddress->setObjectName(QStringLiteral("lineAddress"));
    // The mask gives four groups of up to three optional digits. text() can therefore come back as
    // "..." or "1.2..", which normalisedAddress refuses.
    lineAddress->setInputMask(QStringLiteral("000.000.000.000"));
    spinPort = new QSpinBox(dialog);
    spinPort->setObjectName(QStringLiteral("spinPort"));
    spinPort->setRange(1, 65535);
    // New connections default to port 5000.
    spinPort->setValue(5000);
    grid->addWidget(radioLocal, 0, 0, 1, 2);
    grid->addWidget(radioName, 1, 0);
    grid->addWidget(lineName, 1, 1);
    grid->addWidget(radioAddress, 2, 0);
    grid->addWidget(lineAddress, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Port:"), dialog), 3, 0);
    grid->addWidget(spinPort, 3, 1, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttonBox);
    // This runs before the constructor connects toggled, so no signal reaches updateFields here;
    // the constructor calls it once itself.
    radioLocal->setChecked(true);
}

add_host::add_host(QWidget *parent)
    : QDialog(parent)
    , ui(new add_hostClass)
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &add_host::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A radio button emits toggled both when it turns on and when it turns off. updateFields reads
    // all three states anew, so the repeated call changes nothing.
    for (QRadioButton *radio : { ui->radioLocal, ui->radioName, ui->radioAddress })
        connect(radio, &QRadioButton::toggled, this, &add_host::updateFields);
    updateFields();
    // The width is 380, and the height is what the layout needs.
    resize(380, sizeHint().height());
}

add_host::~add_host()
{
    delete ui;
}

void add_host::updateFields()
{
    ui->lineName->setEnabled(ui->radioName->isChecked());
    ui->lineAddress->setEnabled(ui->radioAddress->isChecked());
}

QString add_host::normalisedAddress(const QString &typed)
{
    const QStringList octets = typed.split(QLatin1Char('.'));
    if (octets.size() != 4)
        return QString();
    QStringList clean;
    for (const QString &octet : octets) {
        bool ok = false;
        // Base 10 is given, so a leading zero as in "010" reads as ten rather than as octal.
        const int value = octet.trimmed().toInt(&ok, 10);
        if (!ok || value < 0 || value > 255)
            return QString();
        clean << QString::number(value);
    }
    return clean.join(QLatin1Char('.'));
}

HostRecord add_host::newHost() const
{
    // The spin box range of 1 to 65535 makes this cast lossless.
    const auto port = static_cast<quint16>(ui->spinPort->value());
    // The name is trimmed here just as in accept, so the value checked there is the value stored.
    if (ui->radioName->isChecked())
        return makeNewHost(HostByName, ui->lineName->text().trimmed(), port);
    if (ui->radioAddress->isChecked())
        return makeNewHost(HostByAddress, normalisedAddress(ui->lineAddress->text()), port);
    // When neither Name nor Address is checked, the Local Computer choice applies and no address
    // is passed.
    return makeNewHost(HostThisComputer, QString(), port);
}

void add_host::accept()
{
    QString problem;
    if (ui->radioName->isChecked() && ui->lineName->text().trimmed().isEmpty())
        problem = QStringLiteral("Please enter the computer's name.");
    else if (ui->radioAddress->isChecked() && normalisedAddress(ui->lineAddress->text()).isEmpty())
        problem = QStringLiteral("Please enter an IP address of four numbers from 0 to 255.");
    // On a problem the warning opens without blocking. The dialog stays open with its values,
    // since QDialog::accept is not reached.
    if (!problem.isEmpty()) {
        showWarning(this, QStringLiteral("Orvex Hard Disk Monitor"), problem);
        return;
    }
    QDialog::accept();
}
