// The scan map.
#include "console/ui/paintblock.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

namespace {

QColor colourOf(BlockCondition condition)
{
    switch (condition) {
    case BlockVerified:
        return Qt::green;
    case BlockBad:
        return Qt::red;
    case BlockCurrent:
        return Qt::blue;
    default:
        return Qt::white;
    }
}

} // namespace

paintblock::paintblock(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    relayout();
}

void paintblock::setDisk(const DiskInfo &disk)
{
    m_model.setDisk(disk);
    relayout();
    update();
}

void paintblock::setModel(const ScanMapModel &model)
{
    m_model = model;
    relayout();
    update();
}

void paintblock::setViewportWidth(int width)
{
    m_viewportWidth = width;
    relayout();
}

void paintblock::relayout()
{
    m_perRow = scanBlocksPerRow(m_viewportWidth);
    const QSize size = scanMapSize(m_model.blockCount(), m_perRow);
    if (size != this->size()) {
        setFixedSize(size);
        update();
    }
}

void paintblock::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    // A square's outline reaches one pixel into its neighbours: widen the exposed area by one.
    const QVector<QPair<qint64, qint64>> rows = m_model.blocksIn(event->rect().adjusted(-1, -1, 1, 1), m_perRow);
    QVector<QRect> fills[4];
    for (const auto &row : rows) {
        const qint64 first = row.first;
        const qint64 last = row.second;
        const int y = static_cast<int>(first / m_perRow) * ScanSquare;
        const int x0 = static_cast<int>(first % m_perRow) * ScanSquare;
        const int count = static_cast<int>(last - first + 1);
        painter.fillRect(QRect(x0, y, count * ScanSquare + 1, ScanSquare + 1), Qt::black);
        for (int i = 0; i < count; ++i)
            fills[m_model.condition(first + i)].append(
                QRect(x0 + i * ScanSquare + 1, y + 1, ScanSquare - 1, ScanSquare - 1));
    }
    painter.setPen(Qt::NoPen);
    for (int condition = 0; condition < 4; ++condition) {
        if (fills[condition].isEmpty())
            continue;
        painter.setBrush(colourOf(static_cast<BlockCondition>(condition)));
        painter.drawRects(fills[condition]);
    }
}

void paintblock::mouseMoveEvent(QMouseEvent *event)
{
    const qint64 block = m_model.blockAt(event->pos(), m_perRow);
    const QString tip = block < 0 ? QString() : m_model.toolTip(block);
    setToolTip(tip);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, this);
}

void paintblock::mouseDoubleClickEvent(QMouseEvent *event)
{
    const qint64 block = m_model.blockAt(event->pos(), m_perRow);
    if (block >= 0)
        emit blockDoubleClicked(block);
}
