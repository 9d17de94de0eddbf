// The console's preferences dialog: start at log-on, tray mode and tray disk, unit, language,
// style and the tray's temperature colours.
#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QRadioButton;

class Prev_dlgClass {
public:
    QCheckBox *checkStartup = nullptr;
    QRadioButton *radioStatus = nullptr; // show_temp 2
    QRadioButton *radioConnected = nullptr; // show_temp 1
    QRadioButton *radioTemperature = nullptr; // show_temp 3
    QComboBox *comboDisk = nullptr;
    QRadioButton *radioCelsius = nullptr;
    QRadioButton *radioFahrenheit = nullptr;
    QComboBox *comboLanguage = nullptr;
    QComboBox *comboStyle = nullptr;
    QComboBox *comboNormal = nullptr;
    QComboBox *comboWarning = nullptr;
    QComboBox *comboCritical = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
};

class Prev_dlg : public QDialog {
    Q_OBJECT
public:
    explicit Prev_dlg(QWidget *parent = nullptr);
    ~Prev_dlg() override;

    Prev_dlgClass *form() const { return ui; }
    // What OK changed, for the main window to redraw.
    bool languageChanged() const { return m_languageChanged; }
    bool unitChanged() const { return m_unitChanged; }
    // The program registered at log-on (tests point it elsewhere).
    void setProgramPath(const QString &path) { m_programPath = path; }

public slots:
    // Stores the preferences (start at log-on only when its registration worked) and saves them.
    void accept() override;

private:
    void load();

    Prev_dlgClass *ui;
    QString m_programPath;
    bool m_languageChanged = false;
    bool m_unitChanged = false;
};
