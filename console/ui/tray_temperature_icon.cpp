// Seven-segment digits for the tray's temperature read-out.
#include "console/ui/tray_temperature_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

const int iconSize = 16;

// Segments a to g of each digit, as bits 0 to 6.
const int segmentsOfDigit[10] = { 0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f };

// The strokes of one digit whose corners are the pixels (x, y) and (x + w, y + h).
void addDigit(QPainterPath &path, int digit, int x, int y, int w, int h)
{
    const int mid = y + h / 2;
    const QPoint ends[7][2] = {
        { { x, y }, { x + w, y } }, // a: top
        { { x + w, y }, { x + w, mid } }, // b: upper right
        { { x + w, mid }, { x + w, y + h } }, // c: lower right
        { { x, y + h }, { x + w, y + h } }, // d: bottom
        { { x, mid }, { x, y + h } }, // e: lower left
        { { x, y }, { x, mid } }, // f: upper left
        { { x, mid }, { x + w, mid } }, // g: middle
    };
    for (int segment = 0; segment < 7; ++segment) {
        if (segmentsOfDigit[digit] & (1 << segment)) {
            // Pixel centres, so one-pixel strokes stay sharp.
            path.moveTo(QPointF(ends[segment][0]) + QPointF(0.5, 0.5));
            path.lineTo(QPointF(ends[segment][1]) + QPointF(0.5, 0.5));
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
        Qt::white,
        Qt::black,
        Qt::red,
        Qt::darkRed,
        Qt::green,
        Qt::darkGreen,
        Qt::blue,
        Qt::darkBlue,
        Qt::cyan,
        Qt::darkCyan,
        Qt::magenta,
        Qt::darkMagenta,
        Qt::yellow,
        Qt::darkYellow,
        Qt::gray,
        Qt::darkGray,
        Qt::lightGray,
    };
    if (index < 0 || index > 16)
        return QColor(Qt::black);
    return QColor(colours[index]);
}

QPixmap drawTrayTemperature(int temperature, int colourIndex)
{
    const QString digits = QString::number(qBound(0, temperature, 999));
    // Digit width (in pixel steps), gap and first column by the number of digits.
    int width = 6, step = 0, left = 4;
    if (digits.size() == 2) {
        width = 5;
        step = 8;
        left = 1;
    } else if (digits.size() == 3) {
        width = 3;
        step = 5;
        left = 1;
    }
    const int top = 2, height = 11;
    QPainterPath path;
    for (int i = 0; i < digits.size(); ++i)
        addDigit(path, digits[i].digitValue(), left + i * step, top, width, height);

    QPixmap icon = templatePixmap();
    QPainter painter(&icon);
    const QColor colour = colourOfIndex(colourIndex);
    const int luminance = (299 * colour.red() + 587 * colour.green() + 114 * colour.blue()) / 1000;
    const QColor halo = luminance > 140 ? QColor(0, 0, 0, 170) : QColor(255, 255, 255, 190);
    painter.setPen(QPen(halo, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPath(path);
    painter.setPen(QPen(colour, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPath(path);
    painter.end();
    return icon;
}
