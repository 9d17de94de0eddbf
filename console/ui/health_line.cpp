// The health bar of the disk status panel.
#include "console/ui/health_line.h"

#include "console/core/bar_geometry.h"

#include <QLinearGradient>
#include <QPainter>

HealthLine::HealthLine(QWidget *parent)
    : QWidget(parent)
{
    // The widget is fixed at 252 × 13, around the 250 × 11 box drawn at the origin.
    setFixedSize(sizeHint());
}

QSize HealthLine::sizeHint() const
{
    return QSize(252, 13);
}

// A value is stored as given; how the percent and status map to a width, colours and text is left
// to healthBar at paint time.
void HealthLine::setValue(int percent, int diskStatus)
{
    m_percent = percent;
    m_status = diskStatus;
    update();
}

void HealthLine::setBarEnabled(bool on)
{
    m_on = on;
    update();
}

void HealthLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect box(0, 0, 250, 11);
    // A switched-off bar only fills the box area with the window colour, with no outline or text.
    if (!m_on) {
        painter.fillRect(box, palette().window());
        return;
    }
    const HealthBar bar = healthBar(m_percent, m_status);
    // When healthBar says not to draw, nothing at all is painted over the widget.
    if (!bar.drawn)
        return;
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(box);
    // A zero width skips the fill. The fill fades from white at the top edge through the light
    // colour at 20% to the dark colour at the bottom.
    if (bar.barWidth > 0) {
        QLinearGradient gradient(0, 1, 0, 11);
        gradient.setColorAt(0.0, Qt::white);
        gradient.setColorAt(0.2, bar.colours.light);
        gradient.setColorAt(1.0, bar.colours.dark);
        painter.fillRect(QRect(1, 1, bar.barWidth, 10), gradient);
    }
    QFont font(QStringLiteral("MS Shell Dlg 2"), 8);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, bar.text);
}
