// The add-hosts-from-file window.
#include "console/ui/load_from_file_dialog.h"

#include "console/core/host_file.h"
#include "console/core/new_host.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Builds the form in code: a three-column list that takes all spare height, with the count label
// and the Close button sharing one row below it.
void loadFromFileDialogClass::setupUi(QDialog *dialog)
{
    dialog->setObjectName(QStringLiteral("loadFromFileDialogClass"));
    dialog->setWindowTitle(QStringLiteral("Add Hosts from file"));
    dialog->resize(460, 320);
    auto *layout = new QVBoxLayout(dialog);
    treeWidget = new QTreeWidget(dialog);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    treeWidget->setRootIsDecorated(false);
    treeWidget->setHeaderLabels({ QStringLiteral("Host"), QStringLiteral("Port"), QStringLiteral("Status") });
    // Only the host column stretches. The port and status columns are sized to their contents at
    // the end of loadFile, so the last section must not stretch as well.
    treeWidget->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    treeWidget->header()->setStretchLastSection(false);
    layout->addWidget(treeWidget, 1);
    auto *bottom = new QHBoxLayout;
    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    pushButton = new QPushButton(QStringLiteral("Close"), dialog);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    bottom->addWidget(label, 1);
    bottom->addWidget(pushButton);
    layout->addLayout(bottom);
}

loadFromFileDialog::loadFromFileDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new loadFromFileDialogClass)
{
    ui->setupUi(this);
    // Close simply accepts the dialog. A caller that sets WA_DeleteOnClose has it deleted then.
    connect(ui->pushButton, &QPushButton::clicked, this, &QDialog::accept);
}

loadFromFileDialog::~loadFromFileDialog()
{
    // ui is a plain object, not a QObject child, so it is deleted by hand here. The widgets it
    // points at are children of the dialog and go with it.
    delete ui;
}

int loadFromFileDialog::loadFile(const QString &path, const std::function<void(HostRecord &&)> &add)
{
    QFile file(path);
    // An unopenable file returns -1 before any row is made, so the list stays empty.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int added = 0;
    int lineNumber = 0;
    while (!file.atEnd()) {
        // Each line is decoded as UTF-8 and parsed on its own. The counter also counts skipped
        // lines, so the number in a bad-port message matches the line in the file.
        const HostFileLine line = parseHostFileLine(QString::fromUtf8(file.readLine()));
        ++lineNumber;
        if (line.result == HostFileLine::Skipped)
            continue;
        auto *item = new QTreeWidgetItem(ui->treeWidget);
        item->setText(0, line.host);
        if (line.result == HostFileLine::BadPort) {
            // For a bad port the row shows the trimmed part of the line after its first comma; for
            // example, "srv, 9x" shows "9x".
            item->setText(1, line.text.section(QLatin1Char(','), 1).trimmed());
            item->setText(2, QStringLiteral("Not added: bad port in line %1").arg(lineNumber));
            continue;
        }
        item->setText(1, QString::number(line.port));
        item->setText(2, QStringLiteral("Added"));
        // Only lines with a good port reach add, and added counts exactly those. Hosts are handed
        // over one by one while reading, not after the file ends.
        add(makeNewHost(line.kind, line.host, line.port));
        ++added;
    }
    ui->label->setText(hostsLoadedText(added));
    for (int column = 1; column < 3; ++column)
        ui->treeWidget->resizeColumnToContents(column);
    return added;
}
