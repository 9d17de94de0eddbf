// The "Scan Disk" page.
#include "console/ui/scandisk.h"

#include "console/core/host_record.h"
#include "console/core/scan_page_texts.h"
#include "console/core/smart_tcp_timer.h"
#include "console/ui/form_scan_set.h"
#include "console/ui/paintblock.h"
#include "console/ui/show_block.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Draws a 12×12 square filled black, then fills the inner 10×10 with the colour, which leaves a
// 1-pixel black border. The label belongs to `parent`.
QLabel *legendSquare(const QColor &colour, QWidget *parent)
{
    QPixmap square(12, 12);
    square.fill(Qt::black);
    QPainter painter(&square);
    painter.fillRect(1, 1, 10, 10, colour);
    painter.end();
    auto *label = new QLabel(parent);
    label->setPixmap(square);
    return label;
}

// Returns null for an index outside hostTable, including the -1 that showNothing leaves. Otherwise
// it returns the host's client pointer, which can itself be null, so every caller checks the
// result.
SMART_Tcp_Timer *clientOf(int host)
{
    if (host < 0 || host >= static_cast<int>(hostTable.size()))
        return nullptr;
    return hostTable[host].client.get();
}

} // namespace

void my_ScrollArea::resizeEvent(QResizeEvent *event)
{
    // The base class handles the resize first, so the viewport already has its new width when the
    // signal carries it to the map.
    QScrollArea::resizeEvent(event);
    emit viewportWidthChanged(viewport()->width());
}

scandisk::scandisk(QWidget *parent)
    : QWidget(parent)
{
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderLabels({ QStringLiteral("Disk"), QStringLiteral("Scan"), QStringLiteral("Status"),
        QStringLiteral("Scanned Sectors"), QStringLiteral("Next Scan") });
    m_tree->setRootIsDecorated(false);
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The tree is capped at 110 px, so the block map (stretch 1 below) takes the rest of the
    // height.
    m_tree->setMaximumHeight(110);

    m_lastScan = new QLabel(this);
    m_result = new QLabel(this);
    auto *legend = new QHBoxLayout;
    const struct {
        Qt::GlobalColor colour;
        const char *text;
    } entries[] = { { Qt::white, "Unverified block" }, { Qt::green, "Verified block" }, { Qt::red, "Bad block" },
        { Qt::blue, "Block being verified" } };
    for (const auto &entry : entries) {
        legend->addWidget(legendSquare(entry.colour, this));
        legend->addWidget(new QLabel(QLatin1String(entry.text), this));
        legend->addSpacing(10);
    }
    legend->addStretch(1);

    // The map gets no parent here; setWidget on the scroll area reparents it.
    m_map = new paintblock;
    m_scroll = new my_ScrollArea(this);
    m_scroll->setWidget(m_map);
    // The map keeps its own size instead of being stretched. The vertical bar is always on, so the
    // viewport width does not change when the map grows taller than the view.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(m_scroll, &my_ScrollArea::viewportWidthChanged, m_map, &paintblock::setViewportWidth);
    connect(m_map, &paintblock::blockDoubleClicked, this, &scandisk::showBlock);

    // The controls' start, stop and schedule requests go through the slots below, which forward
    // them to the selected host's client.
    m_controls = new form_scan_set(this);
    connect(m_controls, &form_scan_set::startScan, this, &scandisk::startScan);
    connect(m_controls, &form_scan_set::stopScan, this, &scandisk::stopScan);
    connect(m_controls, &form_scan_set::setSchedule, this, &scandisk::setSchedule);

    auto *mapSide = new QVBoxLayout;
    mapSide->addWidget(m_tree);
    mapSide->addWidget(m_lastScan);
    mapSide->addWidget(m_result);
    mapSide->addLayout(legend);
    mapSide->addWidget(m_scroll, 1);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(mapSide, 1);
    layout->addWidget(m_controls);
    // The page starts with no host or disk selected.
    showNothing();
}

void scandisk::showNothing()
{
    // Setting both indices to -1 makes startScan, stopScan and setSchedule do nothing until a host
    // and disk are shown again.
    m_host = m_disk = -1;
    m_tree->clear();
    m_lastScan->clear();
    m_result->clear();
    m_map->setDisk(DiskInfo());
    m_controls->showDisk(nullptr);
}

void scandisk::showScanHostStatus(int host, int disk)
{
    if (host < 0 || host >= static_cast<int>(hostTable.size())) {
        showNothing();
        return;
    }
    const HostRecord &record = hostTable[host];
    m_host = host;
    // An out-of-range disk becomes -1. For example, disk 3 on a host with 2 disks lists both rows,
    // selects neither, and clears the labels, map and controls below.
    m_disk = disk >= 0 && disk < record.disks.size() ? disk : -1;
    // The tree is rebuilt from the record on every call, one row per disk.
    m_tree->clear();
    for (int i = 0; i < record.disks.size(); ++i) {
        const DiskInfo &d = record.disks[i];
        auto *item = new QTreeWidgetItem(m_tree);
        item->setText(0,
            QStringLiteral("%1: %2").arg(i).arg(
                d.model.trimmed().isEmpty() ? QStringLiteral("Disk %1").arg(i) : d.model));
        item->setText(1, scanStateText(d));
        item->setText(2, scanResultText(d));
        item->setText(3, QStringLiteral("%1 - %2").arg(d.scanFirstSector).arg(d.scanCurrentSector));
        item->setText(4, scheduleText(d));
        if (i == m_disk)
            m_tree->setCurrentItem(item);
    }
    if (m_disk < 0) {
        m_lastScan->clear();
        m_result->clear();
        m_map->setDisk(DiskInfo());
        m_controls->showDisk(nullptr);
        return;
    }
    const DiskInfo &d = record.disks[m_disk];
    m_lastScan->setText(lastScanText(d));
    m_result->setText(scanResultText(d));
    // The map is given the current viewport width before the disk, so it has a width to lay out
    // blocks even if no resize has happened yet.
    m_map->setViewportWidth(m_scroll->viewport()->width());
    m_map->setDisk(d);
    // The controls get a pointer to the disk inside hostTable's record, not a copy of it.
    m_controls->showDisk(&d);
}

QString scandisk::lastScanLine() const
{
    return m_lastScan->text();
}

QString scandisk::resultLine() const
{
    return m_result->text();
}

void scandisk::startScan(int blockBytes, qint64 firstSector, qint64 lastSector)
{
    // The request is dropped without notice when the host has no client or no disk is selected.
    // The same check guards stopScan and setSchedule.
    if (SMART_Tcp_Timer *client = clientOf(m_host); client && m_disk >= 0)
        client->startScanDisk(m_disk, blockBytes, firstSector, lastSector);
}

void scandisk::stopScan()
{
    if (SMART_Tcp_Timer *client = clientOf(m_host); client && m_disk >= 0)
        client->stopScanDisk(m_disk);
}

void scandisk::setSchedule(int period, int weekday, const QDate &date, const QTime &time)
{
    if (SMART_Tcp_Timer *client = clientOf(m_host); client && m_disk >= 0)
        client->setScanScheduler(m_disk, period, weekday, date, time);
}

void scandisk::showBlock(qint64 block)
{
    // The dialog is modal and lives on the stack. It reads the block's details from the map's
    // current model, and exec blocks until Ok is pressed.
    show_block dialog(m_map->model(), block, this);
    dialog.exec();
}
