// The modify-connection dialog's form, built in code.
#include "console/core/interval_units.h"
#include "console/ui/add_edit_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Creates a named spin box limited to minimum to maximum. Values outside the range cannot be
// entered, so no spin box here can hold zero, and no port box can go above 65535.
QSpinBox *spinBox(QWidget *parent, const char *name, int minimum, int maximum)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(minimum, maximum);
    return box;
}

// Creates a named combo box holding every name from intervalUnitNames(), in that order. A unit's
// index in the box therefore matches its position in that list.
QComboBox *unitBox(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(intervalUnitNames());
    return box;
}

// The object names set by these helpers let findChild locate each widget by name.
QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

void add_edit_hostClass::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("add_edit_hostClass"));
    dialog->setWindowTitle(QStringLiteral("Modify connection"));
    auto *layout = new QVBoxLayout(dialog);

    auto *header = new QHBoxLayout;
    labelKind = new QLabel(dialog);
    lineAddress = lineEdit(dialog, "lineAddress");
    // The address is shown but cannot be edited here. Only the port of an existing connection can
    // change.
    lineAddress->setReadOnly(true);
    spinPort = spinBox(dialog, "spinPort", 1, 65535);
    header->addWidget(labelKind);
    // Stretch factor 1 gives the address field the header's spare width. The kind label, "Port:"
    // and the port box keep their size hints.
    header->addWidget(lineAddress, 1);
    header->addWidget(new QLabel(QStringLiteral("Port:"), dialog));
    header->addWidget(spinPort);
    layout->addLayout(header);

    groupGeneral = new QGroupBox(QStringLiteral("General Settings"), dialog);
    auto *general = new QGridLayout(groupGeneral);
    // Each entry points at the members it fills. The one loop below builds the three interval rows
    // (label, count, unit) at grid rows 0 to 2 and sets those members as it goes.
    const struct {
        const char *text;
        QSpinBox **spin;
        QComboBox **unit;
        const char *spinName;
        const char *unitName;
    } intervals[] = {
        { "Check the Computer Info every", &spinPoll, &comboPollUnit, "spinPoll", "comboPollUnit" },
        { "Check SMART on the Computer every", &spinSmart, &comboSmartUnit, "spinSmart", "comboSmartUnit" },
        { "Check Free Space on the Computer every", &spinFreeSpace, &comboFreeSpaceUnit, "spinFreeSpace",
            "comboFreeSpaceUnit" },
    };
    int row = 0;
    for (const auto &interval : intervals) {
        *interval.spin = spinBox(groupGeneral, interval.spinName, 1, 9999);
        *interval.unit = unitBox(groupGeneral, interval.unitName);
        general->addWidget(new QLabel(QString::fromLatin1(interval.text), groupGeneral), row, 0);
        general->addWidget(*interval.spin, row, 1);
        general->addWidget(*interval.unit, row, 2);
        ++row;
    }
    // Both temperature thresholds accept 1 to 99 and are labelled Celsius.
    spinWarnTemp = spinBox(groupGeneral, "spinWarnTemp", 1, 99);
    spinCritTemp = spinBox(groupGeneral, "spinCritTemp", 1, 99);
    general->addWidget(new QLabel(QStringLiteral("Warning HDD Temperature Threshold"), groupGeneral), row, 0);
    general->addWidget(spinWarnTemp, row, 1);
    // The row++ here moves to the next row only after this call has used the current one. The
    // warning threshold therefore fills row 3 and the critical one row 4.
    general->addWidget(new QLabel(QStringLiteral("Celsius"), groupGeneral), row++, 2);
    general->addWidget(new QLabel(QStringLiteral("Critical HDD Temperature Threshold"), groupGeneral), row, 0);
    general->addWidget(spinCritTemp, row, 1);
    general->addWidget(new QLabel(QStringLiteral("Celsius"), groupGeneral), row++, 2);
    checkPopup = new QCheckBox(QStringLiteral("Popup notifications"), groupGeneral);
    checkEmail = new QCheckBox(QStringLiteral("E-Mail notifications"), groupGeneral);
    checkEventLog = new QCheckBox(QStringLiteral("Log Info into System Eventlog"), groupGeneral);
    checkMonitoring = new QCheckBox(QStringLiteral("Monitoring"), groupGeneral);
    general->addWidget(checkPopup, row, 0);
    // Row 5 holds Popup in column 0 and Monitoring spanning columns 1 and 2. E-Mail and Eventlog
    // then take rows 6 and 7 alone in column 0.
    general->addWidget(checkMonitoring, row++, 1, 1, 2);
    general->addWidget(checkEmail, row++, 0);
    general->addWidget(checkEventLog, row++, 0);
    // Column 0, holding the labels and check boxes, takes the grid's extra width, which keeps the
    // count and unit columns narrow.
    general->setColumnStretch(0, 1);
    layout->addWidget(groupGeneral);

    groupSmtp = new QGroupBox(QStringLiteral("SMTP Settings"), dialog);
    auto *smtp = new QVBoxLayout(groupSmtp);
    // The params box is not kept as a member. Its fields are reached through the line edit and
    // spin box members.
    auto *params = new QGroupBox(QStringLiteral("SMTP params"), groupSmtp);
    auto *paramsForm = new QFormLayout(params);
    lineFrom = lineEdit(params, "lineFrom");
    lineTo = lineEdit(params, "lineTo");
    lineSubject = lineEdit(params, "lineSubject");
    lineServer = lineEdit(params, "lineServer");
    spinSmtpPort = spinBox(params, "spinSmtpPort", 1, 65535);
    paramsForm->addRow(QStringLiteral("From"), lineFrom);
    paramsForm->addRow(QStringLiteral("To"), lineTo);
    paramsForm->addRow(QStringLiteral("Subject"), lineSubject);
    paramsForm->addRow(QStringLiteral("SMTP Server"), lineServer);
    paramsForm->addRow(QStringLiteral("Port"), spinSmtpPort);
    smtp->addWidget(params);

    groupAuth = new QGroupBox(QStringLiteral("SMTP Server requests autorization"), groupSmtp);
    groupAuth->setObjectName(QStringLiteral("groupAuth"));
    // Because the group box is checkable, unchecking it disables the user name, the password and
    // the reveal button inside it. Its checked state is itself the authorization setting.
    groupAuth->setCheckable(true);
    auto *authForm = new QFormLayout(groupAuth);
    lineUser = lineEdit(groupAuth, "lineUser");
    linePassword = lineEdit(groupAuth, "linePassword");
    // Password echo mode masks the text. The reveal button is only made checkable here; what
    // toggling it does depends on what the dialog connects to it.
    linePassword->setEchoMode(QLineEdit::Password);
    buttonReveal = new QToolButton(groupAuth);
    buttonReveal->setObjectName(QStringLiteral("buttonReveal"));
    buttonReveal->setText(QStringLiteral("Show"));
    buttonReveal->setToolTip(QStringLiteral("Show the password while the button is down"));
    buttonReveal->setCheckable(true);
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(linePassword, 1);
    passwordRow->addWidget(buttonReveal);
    authForm->addRow(QStringLiteral("User Name"), lineUser);
    authForm->addRow(QStringLiteral("Password"), passwordRow);
    smtp->addWidget(groupAuth);

    auto *smtpButtons = new QHBoxLayout;
    buttonGetAccount = new QPushButton(QStringLiteral("Get SMTP Account"), groupSmtp);
    buttonGetAccount->setObjectName(QStringLiteral("buttonGetAccount"));
    buttonTest = new QPushButton(QStringLiteral("Test"), groupSmtp);
    buttonTest->setObjectName(QStringLiteral("buttonTest"));
    smtpButtons->addWidget(buttonGetAccount);
    // The stretch pushes Get SMTP Account to the left edge and Test to the right.
    smtpButtons->addStretch(1);
    smtpButtons->addWidget(buttonTest);
    smtp->addLayout(smtpButtons);
    layout->addWidget(groupSmtp);

    // The buttons are only created here. Connecting accepted and rejected to the dialog is left to
    // the caller of setupUi.
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(buttonBox);
}
