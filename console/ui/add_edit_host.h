// The modify-connection dialog: a computer's polling, thresholds, notifications and SMTP
// settings, sent to its service on OK, and the SMTP test.
#pragma once

#include "console/core/host_settings_edit.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class smtp_test;

class add_edit_hostClass {
public:
    QLabel *labelKind = nullptr; // "Local Computer:", "Computer Name:" or "IP Address:"
    QLineEdit *lineAddress = nullptr;
    QSpinBox *spinPort = nullptr;

    QGroupBox *groupGeneral = nullptr;
    QSpinBox *spinPoll = nullptr;
    QComboBox *comboPollUnit = nullptr;
    QSpinBox *spinSmart = nullptr;
    QComboBox *comboSmartUnit = nullptr;
    QSpinBox *spinFreeSpace = nullptr;
    QComboBox *comboFreeSpaceUnit = nullptr;
    QSpinBox *spinWarnTemp = nullptr;
    QSpinBox *spinCritTemp = nullptr;
    QCheckBox *checkPopup = nullptr;
    QCheckBox *checkEmail = nullptr;
    QCheckBox *checkEventLog = nullptr;
    QCheckBox *checkMonitoring = nullptr;

    QGroupBox *groupSmtp = nullptr;
    QLineEdit *lineFrom = nullptr;
    QLineEdit *lineTo = nullptr;
    QLineEdit *lineSubject = nullptr;
    QLineEdit *lineServer = nullptr;
    QSpinBox *spinSmtpPort = nullptr;
    QGroupBox *groupAuth = nullptr; // checkable: "SMTP Server requests autorization"
    QLineEdit *lineUser = nullptr;
    QLineEdit *linePassword = nullptr; // masked until revealed
    QToolButton *buttonReveal = nullptr;
    QPushButton *buttonGetAccount = nullptr;
    QPushButton *buttonTest = nullptr;

    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
};

class add_edit_host : public QDialog {
    Q_OBJECT
public:
    // Shows the settings of host `host` of the host table.
    explicit add_edit_host(int host, QWidget *parent = nullptr);
    ~add_edit_host() override;

    add_edit_hostClass *form() const { return ui; }
    smtp_test *testWindow() const { return m_testWindow; }
    int host() const { return m_host; }
    // The values as the dialog shows them now.
    HostEditValues values() const;

public slots:
    // Checks the values, hands them to the host and its service, and closes.
    void accept() override;
    // Opens the SMTP test window and asks the service to send a test mail.
    void testSmtp();
    void smtpTestCompleted(int host, const QString &result);
    void openSmtpAccountPage();
    void setPasswordVisible(bool visible);

private:
    void load(const HostEditValues &values);

    add_edit_hostClass *ui;
    int m_host;
    smtp_test *m_testWindow;
};
