// The "Disk Info" page.
#include "console/ui/disk_info_page.h"

#include "console/core/host_description.h"
#include "console/core/host_record.h"
#include "console/core/page_formatting.h"
#include "console/ui/free_space_line.h"
#include "console/ui/health_line.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Adds each row as a name/value item, at top level in `tree` when `parent` is null and under
// `parent` otherwise. Each child line spans both columns, and every row item is left expanded.
void addRows(QTreeWidgetItem *parent, QTreeWidget *tree, const QVector<InfoRow> &rows)
{
    for (const InfoRow &row : rows) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, row.name);
        item->setText(1, row.value);
        for (const QString &line : row.children) {
            auto *child = new QTreeWidgetItem(item);
            child->setText(0, line);
            child->setFirstColumnSpanned(true);
        }
        item->setExpanded(true);
    }
}

} // namespace

DiskInfoPage::DiskInfoPage(QWidget *parent)
    : QWidget(parent)
{
    m_panel = new QGroupBox(this);
    m_panel->setObjectName(QStringLiteral("disk_status"));
    m_title = new QLabel(m_panel);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    auto *hostGroup = new QGroupBox(QStringLiteral("Host Status"), m_panel);
    m_name = new QLabel(hostGroup);
    m_statusIcon = new QLabel(hostGroup);
    // The status icon is scaled into a fixed 48 × 48 square, whatever the picture's size.
    m_statusIcon->setFixedSize(48, 48);
    m_statusIcon->setScaledContents(true);
    m_statusText = new QLabel(hostGroup);
    m_health = new HealthLine(hostGroup);
    m_workTime = new QLabel(hostGroup);
    m_workTime->setWordWrap(true);
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(m_statusIcon);
    auto *statusTexts = new QVBoxLayout;
    statusTexts->addWidget(m_statusText);
    statusTexts->addWidget(m_health, 0, Qt::AlignLeft);
    statusRow->addLayout(statusTexts, 1);
    auto *hostLayout = new QVBoxLayout(hostGroup);
    hostLayout->addWidget(m_name);
    hostLayout->addLayout(statusRow);
    hostLayout->addWidget(m_workTime);
    hostLayout->addStretch(1);

    m_temperatureGroup = new QGroupBox(QStringLiteral("Temperature"), m_panel);
    m_thermometer = new QLabel(m_temperatureGroup);
    m_thermometer->setAlignment(Qt::AlignCenter);
    auto *temperatureLayout = new QVBoxLayout(m_temperatureGroup);
    temperatureLayout->addWidget(m_thermometer);

    m_volumesGroup = new QGroupBox(QStringLiteral("Volumes"), m_panel);
    // The table starts with zero rows and five columns; showDisk sets the row count for each disk.
    m_volumes = new QTableWidget(0, 5, m_volumesGroup);
    m_volumes->setHorizontalHeaderLabels({ QStringLiteral("Volume"), QStringLiteral("Label"),
        QStringLiteral("File System"), QStringLiteral("Capacity"), QStringLiteral("Used Space") });
    m_volumes->verticalHeader()->hide();
    m_volumes->verticalHeader()->setDefaultSectionSize(20);
    m_volumes->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column 4 (Used Space) holds the free space bar. It takes whatever width is left after the
    // other columns fit their contents.
    m_volumes->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
    m_volumes->horizontalHeader()->setMinimumSectionSize(40);
    // With horizontal scrolling off and column 4 stretched, the table keeps to the group's width.
    m_volumes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_volumes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_volumes->setSelectionMode(QAbstractItemView::NoSelection);
    auto *volumesLayout = new QVBoxLayout(m_volumesGroup);
    volumesLayout->addWidget(m_volumes);

    // Host status and temperature side by side, the volumes under them across the panel.
    auto *groups = new QGridLayout;
    groups->addWidget(hostGroup, 0, 0);
    groups->addWidget(m_temperatureGroup, 0, 1);
    groups->addWidget(m_volumesGroup, 1, 0, 1, 2);
    groups->setColumnStretch(0, 1);
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->addWidget(m_title);
    panelLayout->addLayout(groups);
    // The height fits the header, three 20-pixel rows and 4 pixels more. With a 24-pixel header
    // that is 24 + 60 + 4 = 88, and a disk with more volumes scrolls vertically.
    m_volumes->setFixedHeight(m_volumes->horizontalHeader()->sizeHint().height() + 3 * 20 + 4);
    // The Maximum vertical policy keeps the panel at its size hint. The stack below, with stretch
    // 1, then takes the rest of the page.
    m_panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    m_description = new QTextBrowser(this);
    m_tree = new QTreeWidget(this);
    m_tree->setColumnCount(2);
    m_tree->setHeaderLabels({ QStringLiteral("Name"), QStringLiteral("Value") });
    m_tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_stack = new QStackedWidget(this);
    // The description is added first and the tree second; the show methods switch between them
    // with setCurrentWidget.
    m_stack->addWidget(m_description);
    m_stack->addWidget(m_tree);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    layout->addWidget(m_stack, 1);
    // The page starts in the "No connection" state, with no icon and both panes empty.
    showNothing();
}

void DiskInfoPage::setStatus(const QString &iconPath, const QString &text)
{
    // The path is kept for statusIconPath(). An empty path clears the picture and hides the label,
    // so no empty square is left.
    m_statusIconPath = iconPath;
    m_statusIcon->setPixmap(iconPath.isEmpty() ? QPixmap() : QPixmap(iconPath));
    m_statusIcon->setVisible(!iconPath.isEmpty());
    m_statusText->setText(text);
}

void DiskInfoPage::setThermometer(const QString &iconPath, const QString &text)
{
    m_thermometerText = text;
    // An empty or unreadable path gives a null pixmap. No text is then drawn and the label shows
    // nothing, while thermometerText() still returns `text`.
    QPixmap picture(iconPath);
    if (!picture.isNull() && !text.isEmpty()) {
        QPainter painter(&picture);
        QFont font(QStringLiteral("MS Shell Dlg 2"), 9);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The read-out box of the picture spans x 20.5 to 62.5 and y 6.5 to 25.5 of its 64 × 32 grid.
        const double w = picture.width() / picture.devicePixelRatio();
        const double h = picture.height() / picture.devicePixelRatio();
        painter.drawText(QRectF(w * 20.5 / 64, h * 6.5 / 32, w * 42 / 64, h * 19 / 32), Qt::AlignCenter, text);
    }
    m_thermometer->setPixmap(picture);
}

void DiskInfoPage::showNothing()
{
    m_title->setText(QString());
    m_name->setText(QString());
    setStatus(QString(), QStringLiteral("<B>No connection"));
    m_health->hide();
    m_workTime->hide();
    m_temperatureGroup->hide();
    m_volumesGroup->hide();
    m_description->clear();
    m_tree->clear();
    m_stack->setCurrentWidget(m_description);
}

void DiskInfoPage::showHost(const HostRecord &host)
{
    m_title->setText(computerPanelTitle(host));
    m_name->setText(computerNameLine(host));
    const StatusLineText status = computerStatusLine(host);
    setStatus(status.iconPath, status.text);
    // The health bar, work time, temperature and volumes belong only to a disk view. They are
    // hidden here, and the computer's description pane is shown instead of the tree.
    m_health->hide();
    m_workTime->hide();
    m_temperatureGroup->hide();
    m_volumesGroup->hide();
    m_description->setHtml(hostDescriptionHtml(host));
    m_stack->setCurrentWidget(m_description);
}

void DiskInfoPage::showDisk(const HostRecord &host, int diskIndex, bool fahrenheit)
{
    // An index outside the disk list, negative ones included, falls back to the computer view.
    if (diskIndex < 0 || diskIndex >= host.disks.size()) {
        showHost(host);
        return;
    }
    const DiskInfo &disk = host.disks[diskIndex];
    m_title->setText(diskPanelTitle(host));
    // The model is HTML-escaped because the label reads "<B>" as rich text. A model name
    // containing "<" or "&" therefore still shows as typed.
    m_name->setText(QStringLiteral("<B>Model: %1").arg(disk.model.toHtmlEscaped()));
    const StatusLineText status = diskHealthLine(disk, host.monitoring);
    setStatus(status.iconPath, status.text);
    m_health->show();
    // Without monitoring, or with a smartState below 1, the bar is greyed out. Its value and
    // status are still set from the disk.
    const bool healthKnown = host.monitoring && disk.smartState >= 1;
    m_health->setBarEnabled(healthKnown);
    m_health->setValue(disk.healthPercent, disk.healthStatus);
    m_workTime->setText(workTimeLine(disk));
    m_workTime->show();
    const StatusLineText thermo = thermometer(disk, host.monitoring, fahrenheit);
    setThermometer(thermo.iconPath, thermo.text);
    m_temperatureGroup->show();

    // Setting the row count first drops the extra rows left by a previous disk with more volumes.
    // setItem and setCellWidget then replace the remaining cells, and the table takes ownership of
    // the new items and bars.
    m_volumes->setRowCount(disk.volumes.size());
    for (int row = 0; row < disk.volumes.size(); ++row) {
        const VolumeInfo &volume = disk.volumes[row];
        // The fifth text is empty because the bar widget fills that cell.
        const QStringList texts
            = { volume.root, volume.label, volume.fileSystem, sizeText(volume.totalBytes), QString() };
        for (int column = 0; column < texts.size(); ++column)
            m_volumes->setItem(row, column, new QTableWidgetItem(texts[column]));
        auto *bar = new freeSpaceLine;
        // Used space is total minus free, and 0 when free is at least total. For example, 100 GB
        // total with 30 GB free gives 70 GB used.
        bar->setSpace(
            volume.totalBytes, volume.totalBytes > volume.freeBytes ? volume.totalBytes - volume.freeBytes : 0);
        m_volumes->setCellWidget(row, 4, bar);
    }
    m_volumesGroup->show();

    // The tree is rebuilt from nothing each time: the disk rows at top level, then an "Advanced"
    // node, then a "Volumes on the disk" node.
    m_tree->clear();
    addRows(nullptr, m_tree, diskInfoRows(disk));
    auto *advanced = new QTreeWidgetItem(m_tree);
    advanced->setText(0, QStringLiteral("Advanced"));
    addRows(advanced, m_tree, advancedRows(disk));
    advanced->setExpanded(true);
    auto *volumes = new QTreeWidgetItem(m_tree);
    volumes->setText(0, QStringLiteral("Volumes on the disk"));
    // Volume rows are built here rather than by addRows. Each row's name spans both columns, and
    // its value is not shown.
    for (const InfoRow &row : volumeRows(disk)) {
        auto *item = new QTreeWidgetItem(volumes);
        item->setText(0, row.name);
        item->setFirstColumnSpanned(true);
        for (const QString &line : row.children) {
            auto *child = new QTreeWidgetItem(item);
            child->setText(0, line);
            child->setFirstColumnSpanned(true);
        }
        item->setExpanded(true);
    }
    volumes->setExpanded(true);
    m_stack->setCurrentWidget(m_tree);
}

QString DiskInfoPage::titleText() const
{
    return m_title->text();
}

QString DiskInfoPage::statusText() const
{
    return m_statusText->text();
}

QString DiskInfoPage::workTimeText() const
{
    // isVisibleTo(this) asks whether the label would be visible along with this page. The text is
    // thus reported even when the page itself is not on screen, and comes back empty while the
    // label is hidden.
    return m_workTime->isVisibleTo(this) ? m_workTime->text() : QString();
}
