// The tray's drawn temperature read-out: 16 x 16, in the chosen colour, every digit count fits.
#include "console/ui/tray_temperature_icon.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Pixels whose colour is close to `colour` and mostly opaque.
int pixelsOfColour(const QImage &image, const QColor &colour)
{
    // A tolerance of 40 per channel allows for antialiased edges, and alpha above 200 counts only
    // nearly opaque pixels.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && qAbs(pixel.red() - colour.red()) < 40
                && qAbs(pixel.green() - colour.green()) < 40 && qAbs(pixel.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

// Columns that hold any visible pixel.
QPair<int, int> inkColumns(const QImage &image)
{
    // For a blank image, first stays at the width and last at -1.
    int first = image.width(), last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 60) {
                first = qMin(first, x);
                last = qMax(last, x);
            }
    return { first, last };
}

TEST(TrayTemperatureIcon, DrawsDigitsInTheChosenColourInside16Pixels)
{
    const struct {
        int temperature;
        int colour;
    } cases[] = { { 7, 4 }, { 42, 12 }, { 68, 2 }, { 154, 6 }, { 999, 0 }, { 35, 1 } };
    // A contact sheet of the six icons, each scaled to 128 pixels on a grey background and saved
    // for viewing by eye; it adds no check.
    QImage sheet(6 * 16 * 8, 16 * 8, QImage::Format_ARGB32);
    sheet.fill(QColor(200, 205, 210));
    QPainter sheetPainter(&sheet);
    int column = 0;
    QImage previous;
    for (const auto &c : cases) {
        const QImage image
            = drawTrayTemperature(c.temperature, c.colour).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(16, 16));
        // More than 6 pixels must show the chosen colour, so the digits are drawn in it.
        EXPECT_GT(pixelsOfColour(image, colourOfIndex(c.colour)), 6) << c.temperature;
        const auto columns = inkColumns(image);
        EXPECT_GE(columns.first, 0) << c.temperature;
        EXPECT_LE(columns.second, 15) << c.temperature;
        // Numbers spread over the icon: no digit count is squeezed into one side.
        EXPECT_LE(columns.first, 5) << c.temperature;
        EXPECT_GE(columns.second, 10) << c.temperature;
        // Each icon must differ from the one before; the first is compared with a null image.
        EXPECT_NE(image, previous);
        previous = image;
        sheetPainter.drawImage(QRect(column * 128, 0, 128, 128), image);
        ++column;
    }
    sheetPainter.end();
    // mkpath creates the screenshot directory if needed, and the result of save is not checked.
    QDir().mkpath(TARNWATCH_SCREENSHOT_DIR);
    sheet.save(QStringLiteral(TARNWATCH_SCREENSHOT_DIR "/tray_temperature_icons.png"));
}

TEST(TrayTemperatureIcon, ColourIndexTable)
{
    EXPECT_EQ(colourOfIndex(0), QColor(Qt::white));
    EXPECT_EQ(colourOfIndex(2), QColor(Qt::red));
    EXPECT_EQ(colourOfIndex(4), QColor(Qt::green));
    EXPECT_EQ(colourOfIndex(12), QColor(Qt::yellow));
    EXPECT_EQ(colourOfIndex(16), QColor(Qt::lightGray));
    EXPECT_EQ(colourOfIndex(17), QColor(Qt::black));
    // Numbers outside 0 to 999 are clamped, never drawn past the edge.
    EXPECT_EQ(drawTrayTemperature(1234, 2).toImage(), drawTrayTemperature(999, 2).toImage());
    EXPECT_EQ(drawTrayTemperature(-5, 2).toImage(), drawTrayTemperature(0, 2).toImage());
}

} // namespace
