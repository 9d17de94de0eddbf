// The window that lists the computers added from a host list text file.
#pragma once

#include "console/core/host_record.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

class loadFromFileDialogClass {
public:
    QTreeWidget *treeWidget = nullptr; // "Host", "Port", "Status"
    QLabel *label = nullptr;
    QPushButton *pushButton = nullptr; // "Close"

    void setupUi(QDialog *dialog);
};

class loadFromFileDialog : public QDialog {
    Q_OBJECT
public:
    explicit loadFromFileDialog(QWidget *parent = nullptr);
    ~loadFromFileDialog() override;

    loadFromFileDialogClass *form() const { return ui; }
    // Reads the file line by line, hands every computer to `add` (which puts it into the host
    // table and starts its poll) and lists it; returns how many were added, -1 when the file
    // cannot be opened.
    int loadFile(const QString &path, const std::function<void(HostRecord &&)> &add);

private:
    loadFromFileDialogClass *ui;
};
