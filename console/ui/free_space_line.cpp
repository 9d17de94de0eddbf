// The used-space bar of one volume.
#include "console/ui/free_space_line.h"

#include "console/core/bar_geometry.h"
#include "console/core/page_formatting.h"

#include <QLinearGradient>
#include <QPainter>

// The minimum leaves room for the 11-pixel box; sizeHint asks for 160 × 15.
freeSpaceLine::freeSpaceLine(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(60, 13);
}

void freeSpaceLine::setSpace(quint64 totalBytes, quint64 usedBytes)
{
    m_total = totalBytes;
    m_used = usedBytes;
    update();
}

void freeSpaceLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int boxWidth = width() - 4;
    // Centres the 11-pixel box vertically: a height of 15 gives top 2.
    const int top = (height() - 11) / 2;
    const QRect box(1, top, boxWidth, 11);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(201, 253, 193));
    painter.drawRect(box);
    // The fill width, colours and percent all come from usedSpaceBar, scaled to the box width.
    const UsedSpaceBar bar = usedSpaceBar(m_total, m_used, boxWidth);
    QLinearGradient gradient(0, top, 0, top + 11);
    gradient.setColorAt(0.0, QColor(bar.colours.base));
    gradient.setColorAt(0.3, QColor(bar.colours.tint));
    gradient.setColorAt(1.0, QColor(bar.colours.base));
    // The fill starts one pixel inside the outline, and its width is capped so it never passes the
    // box's right edge.
    painter.fillRect(QRect(2, top + 1, std::min(bar.barWidth, boxWidth - 1), 10), gradient);
    painter.setFont(QFont(QStringLiteral("MS Shell Dlg 2"), 7));
    // The text reads, for example, "42% (" followed by the used size as sizeText formats it and
    // ")", centred over the bar.
    painter.drawText(box, Qt::AlignCenter,
        QStringLiteral("%1%2 (%3)").arg(bar.usedPercent).arg(QLatin1Char('%')).arg(sizeText(m_used)));
}
