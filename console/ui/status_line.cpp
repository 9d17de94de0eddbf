// The status bar cell of an attribute.
#include "console/ui/status_line.h"

#include "console/core/bar_geometry.h"
#include "console/core/page_formatting.h"

#include <QLinearGradient>
#include <QPainter>

statusLine::statusLine(QWidget *parent)
    : QWidget(parent)
{
    // Until setAttribute is called, the cell paints value 0, threshold 0, advisory 1, performance
    // 0.
    setAttribute(0, 0, 1, 0);
}

void statusLine::setAttribute(int value, int threshold, int advisory, int performance)
{
    m_value = value;
    m_threshold = threshold;
    m_advisory = advisory;
    m_performance = performance;
    // Schedules a repaint with the new values.
    update();
}

void statusLine::paintEvent(QPaintEvent *)
{
    // The bar box leaves the widget's right 40 px for the percentage. Nothing is painted when
    // statusBar reports no bar or the box is under 4 px, e.g. a 43 px widget gives a 3 px box and
    // stays blank.
    const int boxWidth = width() - 40;
    const StatusBar bar = statusBar(m_value, m_threshold, m_advisory, m_performance, boxWidth);
    if (!bar.drawn || boxWidth < 4)
        return;
    QPainter painter(this);
    // Centres a 15 px band vertically. The 11 px box starts 2 px into it.
    const int top = (height() - 15) / 2;
    const QRect box(0, top + 2, boxWidth, 11);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(box);
    // A vertical gradient from white at the top, through the light colour at 20%, to the dark
    // colour at the bottom.
    QLinearGradient gradient(0, box.top(), 0, box.bottom());
    gradient.setColorAt(0.0, Qt::white);
    gradient.setColorAt(0.2, bar.colours.light);
    gradient.setColorAt(1.0, bar.colours.dark);
    painter.fillRect(QRect(1, box.top() + 1, bar.barWidth, 10), gradient);
    // Each marker is an x position and a colour, drawn as a 2×9 strip.
    for (const auto &marker : bar.markers)
        painter.fillRect(QRect(marker.first, top + 4, 2, 9), marker.second);
    QFont small = font();
    // The percentage is drawn at 85% of the widget's font size.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    painter.setFont(small);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRect(boxWidth, 0, 40, height()), Qt::AlignCenter, QStringLiteral("%1%").arg(bar.percent));
}
