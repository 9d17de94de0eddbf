// The preferences dialog.
#include "console/ui/prev_dlg.h"

#include "console/core/console_settings.h"
#include "console/core/host_record.h"
#include "console/ui/dialog_messages.h"
#include "console/ui/language_texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The combo index of a colour is what gets stored in color_N, color_W and color_C, so the order of
// these 17 names fixes what each saved number means.
const char *const ColourNames[] = { "White", "Black", "Red", "Darkred", "Green", "Darkgreen", "Blue", "Darkblue",
    "Cyan", "Darkcyan", "Magenta", "Darkmagenta", "Yellow", "Darkyellow", "Gray", "Darkgray", "Lightgray" };
const int ColourCount = 17;
const int FirstColourLine = 48;
// The index of the chosen style is saved as StyleType, so this order fixes what each saved number
// means.
const char *const StyleNames[]
    = { "Standard", "Classic", "Light", "Dark", "Blue", "Silver", "Olive", "Graphite", "Contrast", "System" };

// Item i gets icon col<i>.png, so icons, names and indices line up across all three colour boxes.
QComboBox *colourBox(QWidget *parent, const char *name)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < ColourCount; ++i)
        box->addItem(QIcon(QStringLiteral(":/new/prefix1/images/col%1.png").arg(i)),
            uiText(FirstColourLine + i, ColourNames[i]));
    return box;
}

QRadioButton *radio(const char *text, const char *name, QWidget *parent)
{
    auto *button = new QRadioButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

// Radio buttons are exclusive among siblings of the same parent. The three tray options under the
// General group form one set, and Celsius and Fahrenheit under the Display group form another.
void Prev_dlgClass::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("Prev_dlgClass"));
    dialog->setWindowTitle(QStringLiteral("Orvex Hard Disk Monitor Settings"));
    auto *layout = new QVBoxLayout(dialog);

    auto *general = new QGroupBox(QStringLiteral("General settings"), dialog);
    auto *generalLayout = new QVBoxLayout(general);
    checkStartup = new QCheckBox(QStringLiteral("Start Orvex Hard Disk Monitor at Windows startup"), general);
    checkStartup->setObjectName(QStringLiteral("checkStartup"));
    radioStatus = radio("Show Status in the System Tray", "radioStatus", general);
    radioConnected = radio("Only Connected Host in the Tray", "radioConnected", general);
    radioTemperature = radio("Show Temperature in the System Tray", "radioTemperature", general);
    comboDisk = new QComboBox(general);
    comboDisk->setObjectName(QStringLiteral("comboDisk"));
    // Indents the disk chooser 24 pixels so it sits under the temperature-in-tray option it
    // belongs to.
    auto *diskRow = new QHBoxLayout;
    diskRow->addSpacing(24);
    diskRow->addWidget(new QLabel(QStringLiteral("Disk"), general));
    diskRow->addWidget(comboDisk, 1);
    for (QWidget *widget :
        std::initializer_list<QWidget *> { checkStartup, radioStatus, radioConnected, radioTemperature })
        generalLayout->addWidget(widget);
    generalLayout->addLayout(diskRow);
    layout->addWidget(general);

    auto *display = new QGroupBox(QStringLiteral("Display options"), dialog);
    auto *form = new QFormLayout(display);
    radioCelsius = radio("Celsius", "radioCelsius", display);
    radioFahrenheit = radio("Farenheit", "radioFahrenheit", display);
    auto *unitRow = new QHBoxLayout;
    unitRow->addWidget(radioCelsius);
    unitRow->addWidget(radioFahrenheit);
    unitRow->addStretch(1);
    form->addRow(QStringLiteral("Show temperature in"), unitRow);
    comboLanguage = new QComboBox(display);
    comboLanguage->setObjectName(QStringLiteral("comboLanguage"));
    // The combo index is the language number: 0 for English, 1 for Russian.
    comboLanguage->addItems({ QStringLiteral("English"), QStringLiteral("Русский") });
    form->addRow(QStringLiteral("Language"), comboLanguage);
    comboStyle = new QComboBox(display);
    comboStyle->setObjectName(QStringLiteral("comboStyle"));
    for (const char *style : StyleNames)
        comboStyle->addItem(QString::fromLatin1(style));
    form->addRow(QStringLiteral("Style"), comboStyle);
    auto *colours = new QGroupBox(QStringLiteral("TrayIcon Temperature color"), display);
    auto *colourForm = new QFormLayout(colours);
    comboNormal = colourBox(colours, "comboNormal");
    comboWarning = colourBox(colours, "comboWarning");
    comboCritical = colourBox(colours, "comboCritical");
    colourForm->addRow(QStringLiteral("Normal"), comboNormal);
    colourForm->addRow(QStringLiteral("Warning"), comboWarning);
    colourForm->addRow(QStringLiteral("Critical"), comboCritical);
    form->addRow(colours);
    layout->addWidget(display);

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttonBox);
}

// Stores the program's own path for the start-at-logon registration. The toggled connection is
// made before load, so checking the temperature option during load also enables the disk chooser.
Prev_dlg::Prev_dlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Prev_dlgClass)
    , m_programPath(QCoreApplication::applicationFilePath())
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &Prev_dlg::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->radioTemperature, &QRadioButton::toggled, ui->comboDisk, &QWidget::setEnabled);
    load();
}

// The form object is not a QObject, so it is deleted here. The widgets it points to belong to the
// dialog.
Prev_dlg::~Prev_dlg()
{
    delete ui;
}

// A show_temp value of 1 selects Connected and 3 selects Temperature; any other value selects
// Status.
void Prev_dlg::load()
{
    const ConsolePreferences &p = consolePreferences;
    ui->checkStartup->setChecked(p.startup == 1);
    ui->radioConnected->setChecked(p.show_temp == 1);
    ui->radioTemperature->setChecked(p.show_temp == 3);
    ui->radioStatus->setChecked(p.show_temp != 1 && p.show_temp != 3);
    // Needed because toggled does not fire when the temperature option stays unchecked, so the
    // chooser would otherwise keep its default enabled state.
    ui->comboDisk->setEnabled(p.show_temp == 3);
    // The disks that report a temperature; each entry keeps its host index and disk position.
    for (int host = 0; host < static_cast<int>(hostTable.size()); ++host) {
        const HostRecord &record = hostTable[static_cast<size_t>(host)];
        // Falls back to the host's address when no computer name is known.
        const QString hostName = record.computerName.isEmpty() ? record.address.toString() : record.computerName;
        for (int disk = 0; disk < record.disks.size(); ++disk) {
            const DiskInfo &info = record.disks[disk];
            if (!info.temperaturePresent)
                continue;
            const QString icon = info.smartState > 0 ? QStringLiteral(":/new/prefix1/images/thermometer.png")
                                                     : QStringLiteral(":/new/prefix1/images/term_Unsup.png");
            ui->comboDisk->addItem(QIcon(icon),
                QStringLiteral("%1 %2 (Serial: %3)").arg(hostName, info.model, info.serial), QPoint(host, disk));
            // Preselects the saved tray disk. If none matches, the combo stays on its first entry,
            // which accept would then save.
            if (host == p.id_host_tray && disk == p.id_device_tray)
                ui->comboDisk->setCurrentIndex(ui->comboDisk->count() - 1);
        }
    }
    ui->radioFahrenheit->setChecked(p.temp_celsius == 1);
    ui->radioCelsius->setChecked(p.temp_celsius != 1);
    // Any saved language other than 1 shows English.
    ui->comboLanguage->setCurrentIndex(p.LanguageType == 1 ? 1 : 0);
    ui->comboStyle->setCurrentIndex(p.StyleType);
    ui->comboNormal->setCurrentIndex(p.color_N);
    ui->comboWarning->setCurrentIndex(p.color_W);
    ui->comboCritical->setCurrentIndex(p.color_C);
}

void Prev_dlg::accept()
{
    ConsolePreferences &p = consolePreferences;
    const int startup = ui->checkStartup->isChecked() ? 1 : 0;
    // The startup setting changes only when registration returns 0. Otherwise the old value is
    // kept and the checkbox choice is dropped.
    if (startup != p.startup && registerStartAtLogOn(startup == 1, m_programPath) == 0)
        p.startup = startup;
    const int language = ui->comboLanguage->currentIndex();
    // Reset on every accept, so it reports only whether this accept switched language.
    m_languageChanged = false;
    if (language != p.LanguageType) {
        if (loadLanguage(language)) {
            p.LanguageType = language;
            m_languageChanged = true;
        } else {
            showWarning(parentWidget(), uiText(86, "Orvex Hard Disk Monitor"),
                uiText(6, "Invalid or corrupted the language file.") + QLatin1Char('\n')
                    + uiText(7, "Using the language previously set."));
        }
    }
    if (ui->radioConnected->isChecked())
        p.show_temp = 1;
    else if (ui->radioTemperature->isChecked())
        p.show_temp = 3;
    else
        p.show_temp = 2;
    // With no temperature-reporting disk listed, host 0 and disk 0 are stored.
    const QPoint trayDisk = ui->comboDisk->count() > 0 ? ui->comboDisk->currentData().toPoint() : QPoint(0, 0);
    p.id_host_tray = trayDisk.x();
    p.id_device_tray = trayDisk.y();
    const int unit = ui->radioFahrenheit->isChecked() ? 1 : 0;
    // Compared before temp_celsius is overwritten, so the flag records whether the unit really
    // changed.
    m_unitChanged = unit != p.temp_celsius;
    p.temp_celsius = unit;
    p.StyleType = ui->comboStyle->currentIndex();
    p.color_N = ui->comboNormal->currentIndex();
    p.color_W = ui->comboWarning->currentIndex();
    p.color_C = ui->comboCritical->currentIndex();
    // Settings are saved before QDialog::accept closes the dialog with the Accepted result.
    saveSettings();
    QDialog::accept();
}
