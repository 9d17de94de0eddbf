// The scan map.
#include "console/ui/paintblock.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Verified, bad and current blocks get green, red and blue. Any other condition value is drawn
// white.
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

// Mouse tracking delivers move events without a button held, which the hover tool tips need. The
// opaque-paint attribute stops Qt from erasing the background, which is why paintEvent fills the
// exposed area itself.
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

// The blocks per row come from the viewport width, and the widget is fixed to the size the map
// needs. It is resized and repainted only when that size actually changes.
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
    // Runs of blocks of one colour are filled at once; the black outlines are laid over them
    // afterwards as one grid pattern, so a frame costs a few calls per row, not one per block.
    QVector<QRect> fills[4];
    // Collects each painted row's span, one pixel wider and taller, so the outline pixels on the
    // right and bottom edges fall inside the clip.
    QRegion touched;
    for (const auto &row : rows) {
        const qint64 first = row.first;
        const qint64 last = row.second;
        // A row's position comes from its first block. With 63 blocks per row, block 130 is in row
        // 2 at column 4, which gives y = 12 and x0 = 24 for 6-pixel squares.
        const int y = static_cast<int>(first / m_perRow) * ScanSquare;
        const int x0 = static_cast<int>(first % m_perRow) * ScanSquare;
        qint64 runStart = first;
        BlockCondition runCondition = m_model.condition(first);
        // The loop runs one step past the last block so the final run gets flushed. At last + 1
        // the condition test is skipped and the open run is appended.
        for (qint64 block = first + 1; block <= last + 1; ++block) {
            const BlockCondition condition = block <= last ? m_model.condition(block) : runCondition;
            if (block <= last && condition == runCondition)
                continue;
            const int x = x0 + static_cast<int>(runStart - first) * ScanSquare;
            // Runs are grouped by condition value, so each colour needs a single drawRects call.
            fills[runCondition].append(QRect(x, y, static_cast<int>(block - runStart) * ScanSquare, ScanSquare));
            runStart = block;
            runCondition = condition;
        }
        touched += QRect(x0, y, static_cast<int>(last - first + 1) * ScanSquare + 1, ScanSquare + 1);
    }
    painter.setPen(Qt::NoPen);
    for (int condition = 0; condition < 4; ++condition) {
        if (fills[condition].isEmpty())
            continue;
        painter.setBrush(colourOf(static_cast<BlockCondition>(condition)));
        painter.drawRects(fills[condition]);
    }
    // The outlines: a 6 × 6 tile with its top and left edges black, anchored at the origin.
    static const QPixmap grid = [] {
        QImage tile(ScanSquare, ScanSquare, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        for (int i = 0; i < ScanSquare; ++i) {
            tile.setPixel(i, 0, qRgb(0, 0, 0));
            tile.setPixel(0, i, qRgb(0, 0, 0));
        }
        return QPixmap::fromImage(tile);
    }();
    // Clipping to the touched rows keeps the tiled grid off areas this event did not paint.
    // Because the brush tiles from the widget origin, its lines fall on every multiple of the
    // square size.
    painter.setClipRegion(touched);
    for (const QRect &area : touched)
        painter.fillRect(area, QBrush(grid));
}

// The tool tip is recomputed on each mouse move. Over empty space the tip is empty and the shown
// tip is hidden.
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

// A double-click outside any block emits nothing.
void paintblock::mouseDoubleClickEvent(QMouseEvent *event)
{
    const qint64 block = m_model.blockAt(event->pos(), m_perRow);
    if (block >= 0)
        emit blockDoubleClicked(block);
}
