// The add-connection dialog: this computer, a computer by name, or one by IP address, and a port.
#pragma once

#include "console/core/host_record.h"

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class add_hostClass {
public:
    QRadioButton *radioLocal = nullptr;
    QRadioButton *radioName = nullptr;
    QLineEdit *lineName = nullptr;
    QRadioButton *radioAddress = nullptr;
    QLineEdit *lineAddress = nullptr; // input mask "000.000.000.000"
    QSpinBox *spinPort = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
};

class add_host : public QDialog {
    Q_OBJECT
public:
    explicit add_host(QWidget *parent = nullptr);
    ~add_host() override;

    add_hostClass *form() const { return ui; }
    // The host the dialog describes, with the new-host defaults.
    HostRecord newHost() const;
    // The typed address in dotted form ("192.168.001.010" gives "192.168.1.10"); empty when
    // it is not a whole IPv4 address.
    static QString normalisedAddress(const QString &typed);

public slots:
    // Refuses an empty name or an incomplete address with a message.
    void accept() override;

private:
    void updateFields();

    add_hostClass *ui;
};
