// The main window's connection dialogs: adding computers one by one or from a file, modifying
// and removing one, and the preferences.
#include "console/core/console_settings.h"
#include "console/core/host_record.h"
#include "console/core/host_removal.h"
#include "console/core/smart_tcp_timer.h"
#include "console/ui/add_edit_host.h"
#include "console/ui/add_host.h"
#include "console/ui/dialog_messages.h"
#include "console/ui/host_presentation.h"
#include "console/ui/language_texts.h"
#include "console/ui/load_from_file_dialog.h"
#include "console/ui/main_window.h"
#include "console/ui/main_window_form.h"
#include "console/ui/prev_dlg.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QTreeWidget>

void MainWindow::setupConnectionActions()
{
    connect(ui->actionAddHost, &QAction::triggered, this, &MainWindow::addHost);
    connect(ui->actionLoadList, &QAction::triggered, this, &MainWindow::loadListFromFile);
    connect(ui->actionEditHost, &QAction::triggered, this, &MainWindow::editHost);
    connect(ui->actionDeleteHost, &QAction::triggered, this, &MainWindow::deleteHost);
    connect(ui->actionPreferences, &QAction::triggered, this, &MainWindow::show_Pref_Dlg);
    // Add, load list and preferences are always enabled. Edit and delete follow the selection
    // through the lambda, which runs on every current-item change and once now for the start
    // state.
    for (QAction *action : { ui->actionAddHost, ui->actionLoadList, ui->actionPreferences })
        action->setEnabled(true);
    auto updateActions = [this] {
        const bool selected = selectedHost() >= 0;
        ui->actionEditHost->setEnabled(selected);
        ui->actionDeleteHost->setEnabled(selected);
    };
    connect(ui->treeWidget, &QTreeWidget::currentItemChanged, this, updateActions);
    updateActions();
}

int MainWindow::appendHost(HostRecord &&record)
{
    // The leading :: calls the free function that appends to the host table, not this class's
    // addHost slot.
    const int host = ::addHost(std::move(record));
    // Builds the host row exactly as InitSystemStep2 does. The first exchange starts only after
    // the row exists and the client is connected, so an immediate completion finds the row.
    auto *item = new QTreeWidgetItem(ui->treeWidget);
    item->setText(ColumnName, hostItemText(hostTable[host], QStringLiteral("Connecting...")));
    item->setIcon(ColumnName, QIcon(QString::fromLatin1(ConnectingIconPath)));
    item->setData(ColumnName, IconPathRole, QString::fromLatin1(ConnectingIconPath));
    item->setText(ColumnKind, QStringLiteral("1"));
    item->setText(ColumnHost, QString::number(host));
    item->setText(ColumnDisk, QStringLiteral("-1"));
    QFont bold = item->font(ColumnName);
    bold.setBold(true);
    item->setFont(ColumnName, bold);
    connectClient(host);
    hostTable[host].client->getSMART_Info();
    return host;
}

void MainWindow::addHost()
{
    auto *dialog = new add_host(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Runs only on accept. The new host is selected only when nothing is selected yet, and the
    // dialog deletes itself on close.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const int host = appendHost(dialog->newHost());
        if (!ui->treeWidget->currentItem())
            ui->treeWidget->setCurrentItem(hostItem(host));
        evaluateStatus();
    });
    dialog->open();
}

void MainWindow::loadListFromFile()
{
    auto *chooser = new QFileDialog(this, QStringLiteral("Open File"), QString(), QStringLiteral("Text files (*.txt)"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    // Only an existing file can be chosen; fileSelected hands its path to loadHostFile.
    chooser->setFileMode(QFileDialog::ExistingFile);
    connect(chooser, &QFileDialog::fileSelected, this, &MainWindow::loadHostFile);
    chooser->open();
}

void MainWindow::loadHostFile(const QString &path)
{
    auto *dialog = new loadFromFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Each good line is appended and polled at once and logged by its tree name, while the dialog
    // lists every line.
    const int added = dialog->loadFile(path, [this](HostRecord &&record) {
        const int host = appendHost(std::move(record));
        write_into_LogView(1, QStringLiteral("Added connection %1").arg(hostTreeName(hostTable[host])));
    });
    // -1 means the file could not be opened. The unused dialog is deleted directly and only the
    // warning is shown.
    if (added < 0) {
        delete dialog;
        showWarning(this, QStringLiteral("Orvex Hard Disk Monitor"),
            QStringLiteral("Cannot open file:\n%1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    if (!ui->treeWidget->currentItem() && ui->treeWidget->topLevelItemCount() > 0)
        ui->treeWidget->setCurrentItem(ui->treeWidget->topLevelItem(0));
    evaluateStatus();
    dialog->open();
}

void MainWindow::editHost()
{
    const int host = selectedHost();
    if (host < 0)
        return;
    // The dialog is given the table index of the selected host.
    auto *dialog = new add_edit_host(host, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MainWindow::deleteHost()
{
    const int host = selectedHost();
    if (host < 0)
        return;
    // The index is captured when the question is asked, and removeConnection checks its range
    // again before acting.
    askYesNo(this, QStringLiteral("Question"), QStringLiteral("Are you sure to remove the Connection from the list?"),
        [this, host] { removeConnection(host); });
}

void MainWindow::removeConnection(int host)
{
    if (host < 0 || host >= static_cast<int>(hostTable.size()))
        return;
    const QString name = hostTreeName(hostTable[host]);
    // Signals are cut and the row deleted while the old index still finds them, before the record
    // leaves the table.
    disconnect(hostTable[host].client.get(), nullptr, this, nullptr);
    delete hostItem(host);
    removeHostAt(host);
    // Removing a record shifts later indices, so every remaining host row and its disk rows are
    // renumbered through indexAfterRemoval to match the smaller table.
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = ui->treeWidget->topLevelItem(i);
        const int moved = indexAfterRemoval(item->text(ColumnHost).toInt(), host);
        item->setText(ColumnHost, QString::number(moved));
        for (int child = 0; child < item->childCount(); ++child)
            item->child(child)->setText(ColumnHost, QString::number(moved));
    }
    write_into_LogView(1, QStringLiteral("Deleted connection %1").arg(name));
    updateHostActions();
    // Edit and delete are set again from the selection after renumbering, so they use the new
    // indices.
    ui->actionEditHost->setEnabled(selectedHost() >= 0);
    ui->actionDeleteHost->setEnabled(selectedHost() >= 0);
    refreshCurrentPage();
    evaluateStatus();
}

void MainWindow::show_Pref_Dlg()
{
    auto *dialog = new Prev_dlg(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The unit and the language both change the tree's temperature header and read-outs.
        if (dialog->unitChanged() || dialog->languageChanged())
            change_temp_C_F();
        // Runs on every accept, since changed preferences may change the tray state.
        evaluateStatus();
    });
    dialog->open();
}
