// Seven-segment digits for the tray's temperature read-out.
#include "console/ui/tray_temperature_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

const int iconSize = 16;

// Segments a to g of each digit, as bits 0 to 6.
const int segmentsOfDigit[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};

// The strokes of one digit in a box at (x, y) of width w and height h.
void addDigit(QPainterPath &path, int digit, qreal x, qreal y, qreal w, qreal h)
{
    const qreal mid = y + h / 2;
    const QPointF ends[7][2] = {
        {{x, y}, {x + w, y}}, // a: top
        {{x + w, y}, {x + w, mid}}, // b: upper right
        {{x + w, mid}, {x + w, y + h}}, // c: lower right
        {{x, y + h}, {x + w, y + h}}, // d: bottom
        {{x, mid}, {x, y + h}}, // e: lower left
        {{x, y}, {x, mid}}, // f: upper left
        {{x, mid}, {x + w, mid}}, // g: middle
    };
    for (int segment = 0; segment < 7; ++segment) {
        if (segmentsOfDigit[digit] & (1 << segment)) {
            path.moveTo(ends[segment][0]);
            path.lineTo(ends[segment][1]);
        }
    }
}

// The template whose mask the icon uses: a clear 16 x 16 square.
QPixmap templatePixmap()
{
    QPixmap pixmap(iconSize, iconSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QColor colourOfIndex(int index)
{
    static const Qt::GlobalColor colours[17] = {
        Qt::white, Qt::black, Qt::red, Qt::darkRed, Qt::green, Qt::darkGreen, Qt::blue, Qt::darkBlue, Qt::cyan,
        Qt::darkCyan, Qt::magenta, Qt::darkMagenta, Qt::yellow, Qt::darkYellow, Qt::gray, Qt::darkGray, Qt::lightGray,
    };
    if (index < 0 || index > 16)
        return QColor(Qt::black);
    return QColor(colours[index]);
}

QPixmap drawTrayTemperature(int temperature, int colourIndex)
{
    const QString digits = QString::number(qBound(0, temperature, 999));
    // Digit width, gap and first offset by the number of digits.
    qreal width = 7, gap = 0, left = 4.5;
    if (digits.size() == 2) {
        width = 5;
        gap = 2.5;
        left = 1.75;
    } else if (digits.size() == 3) {
        width = 3.5;
        gap = 1.5;
        left = 1.25;
    }
    const qreal top = 2, height = 12;
    QPainterPath path;
    for (int i = 0; i < digits.size(); ++i)
        addDigit(path, digits[i].digitValue(), left + i * (width + gap), top, width, height);

    QPixmap icon = templatePixmap();
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = colourOfIndex(colourIndex);
    QColor halo = colour.lightness() > 128 ? QColor(0, 0, 0, 170) : QColor(255, 255, 255, 190);
    painter.setPen(QPen(halo, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.end();
    return icon;
}
