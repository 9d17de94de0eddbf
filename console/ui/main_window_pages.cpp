// The main window's disk pages: Disk Info, SMART Info, Temperature Graph and Scan Disk, fed
// with the current tree item, their menu and tool-bar actions, and saving the S.M.A.R.T. report.
#include "console/core/console_settings.h"
#include "console/core/host_record.h"
#include "console/core/page_formatting.h"
#include "console/core/report_files.h"
#include "console/ui/disk_info_page.h"
#include "console/ui/form_scan_set.h"
#include "console/ui/language_texts.h"
#include "console/ui/main_window.h"
#include "console/ui/main_window_form.h"
#include "console/ui/scandisk.h"
#include "console/ui/smart_info_page.h"
#include "console/ui/temp_graph_page.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// The host index comes from the tree's hidden text column, so it is bounds-checked against
// hostTable before it is used. For example, "5" with three hosts is rejected.
bool validHostIndex(int host)
{
    return host >= 0 && host < static_cast<int>(hostTable.size());
}

QIcon pageIcon(const char *name)
{
    return QIcon(QStringLiteral(":/new/prefix1/images/") + QLatin1String(name));
}

} // namespace

// Must run after ui->setupUi, since it uses ui->tabWidget and the actions. Each page is inserted
// ahead of Event Log and becomes a child of the tab widget. refreshCurrentPage does nothing until
// m_diskInfoPage is set here.
void MainWindow::setupPages()
{
    m_diskInfoPage = new DiskInfoPage;
    m_smartInfoPage = new SmartInfoPage;
    m_tempGraphPage = new TempGraphPage;
    m_scanPage = new scandisk;
    QTabWidget *tabs = ui->tabWidget;
    tabs->insertTab(0, m_diskInfoPage, pageIcon("book_blue.png"), QStringLiteral("Disk Info"));
    tabs->insertTab(1, m_smartInfoPage, pageIcon("book_green.png"), QStringLiteral("SMART Info"));
    tabs->insertTab(2, m_tempGraphPage, pageIcon("chart.png"), QStringLiteral("Temperature Graph"));
    tabs->insertTab(3, m_scanPage, pageIcon("refreshe.png"), QStringLiteral("Scan Disk"));
    tabs->setCurrentIndex(0);

    connect(ui->actionSaveSmart, &QAction::triggered, this, &MainWindow::saveSMART);
    connect(ui->actionBasicPage, &QAction::triggered, this, &MainWindow::show_BasicPage);
    connect(ui->actionSmartPage, &QAction::triggered, this, &MainWindow::show_SMARTPage);
    connect(ui->actionTempPage, &QAction::triggered, this, &MainWindow::show_TempPage);
    connect(ui->actionScanPage, &QAction::triggered, this, &MainWindow::show_ScanPage);
    connect(ui->actionScanStart, &QAction::triggered, this, &MainWindow::startScanDisk);
    connect(ui->actionScanStop, &QAction::triggered, this, &MainWindow::stopScanDisk);
}

// Returns 1 for a host item and 2 for a disk item. It returns 0 when nothing is selected, when the
// hidden host index is out of range, or when the kind column holds anything else.
int MainWindow::selectedKind() const
{
    QTreeWidgetItem *item = ui->treeWidget->currentItem();
    if (!item || !validHostIndex(item->text(ColumnHost).toInt()))
        return 0;
    const int kind = item->text(ColumnKind).toInt();
    return kind == 1 || kind == 2 ? kind : 0;
}

// A disk position is valid only if it lies inside the selected host's disk list. For example,
// position 3 on a host with 2 disks gives -1. currentItem is non-null here because selectedKind
// returns 2 only when an item exists.
int MainWindow::selectedDisk() const
{
    if (selectedKind() != 2)
        return -1;
    const int host = selectedHost();
    const int disk = ui->treeWidget->currentItem()->text(ColumnDisk).toInt();
    return disk >= 0 && disk < hostTable[host].disks.size() ? disk : -1;
}

// Save SMART works for a host or disk selection whose host has at least one disk. Scan Start and
// Stop need a disk selection.
void MainWindow::updatePageActions()
{
    const int host = selectedHost();
    const bool disk = selectedDisk() >= 0;
    ui->actionSaveSmart->setEnabled(host >= 0 && !hostTable[host].disks.isEmpty());
    ui->actionScanStart->setEnabled(disk);
    ui->actionScanStop->setEnabled(disk);
}

// When the kind is 0, the host is forced to -1 so that every page is cleared. A temp_celsius value
// of 1 is treated as Fahrenheit, the same value Prev_dlg stores when Fahrenheit is chosen.
void MainWindow::refreshCurrentPage()
{
    if (!m_diskInfoPage)
        return;
    const bool fahrenheit = consolePreferences.temp_celsius == 1;
    const int kind = selectedKind();
    const int host = kind ? selectedHost() : -1;
    const int disk = selectedDisk();
    updatePageActions();
    if (host < 0) {
        m_diskInfoPage->showNothing();
        m_smartInfoPage->showNothing();
        m_tempGraphPage->showSelection(-1, -1, fahrenheit);
        m_scanPage->showNothing();
        return;
    }
    const HostRecord &record = hostTable[host];
    if (disk >= 0) {
        m_diskInfoPage->showDisk(record, disk, fahrenheit);
        m_smartInfoPage->showDisk(record.disks[disk]);
    } else {
        m_diskInfoPage->showHost(record);
        m_smartInfoPage->showNothing();
    }
    m_tempGraphPage->showSelection(host, disk, fahrenheit);
    m_scanPage->showScanHostStatus(host, disk);
}

// The four show_ slots only switch the visible tab; they do not refresh it.
void MainWindow::show_BasicPage()
{
    ui->tabWidget->setCurrentWidget(m_diskInfoPage);
}

void MainWindow::show_SMARTPage()
{
    ui->tabWidget->setCurrentWidget(m_smartInfoPage);
}

void MainWindow::show_TempPage()
{
    ui->tabWidget->setCurrentWidget(m_tempGraphPage);
}

void MainWindow::show_ScanPage()
{
    ui->tabWidget->setCurrentWidget(m_scanPage);
}

void MainWindow::startScanDisk()
{
    // The scan page checks the range and sends STARTSCAN for the selected disk.
    if (selectedDisk() < 0)
        return;
    // Switches to the scan page so the scan is visible, then clicks its Start button. This runs
    // the page's own start handler, the same path as a manual click.
    show_ScanPage();
    m_scanPage->controls()->startButton()->click();
}

void MainWindow::stopScanDisk()
{
    if (selectedDisk() < 0)
        return;
    // Stopping clicks the page's Stop button without switching tabs.
    m_scanPage->controls()->stopButton()->click();
}

// The report covers the whole host record, not just the selected disk. It returns false if no host
// is selected or the file cannot be written.
bool MainWindow::saveSmartReport(const QString &path) const
{
    const int host = selectedHost();
    return host >= 0 && writeReportFile(path, smartReportText(hostTable[host]));
}

void MainWindow::saveSMART()
{
    if (selectedHost() < 0)
        return;
    // The dialog suggests SMARTinfo.txt in the home folder. An empty path means the user
    // cancelled, so nothing is written.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save File"),
        QDir::home().filePath(QStringLiteral("SMARTinfo.txt")), QStringLiteral("SMART info (*.txt)"));
    if (path.isEmpty())
        return;
    const QString title = uiText(86, "Orvex Hard Disk Monitor");
    if (!saveSmartReport(path)) {
        QMessageBox::warning(this, title, QStringLiteral("Unable to create SMART info file\n") + path);
        return;
    }
    QMessageBox::information(this, title, QStringLiteral("SMART info file was saved like\n") + path);
}
