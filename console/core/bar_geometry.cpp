// Lengths and colours of the health, used-space and attribute status bars.
#include "console/core/bar_geometry.h"

#include "console/core/page_formatting.h"

#include <algorithm>

namespace {

BarGradient lightDark(Qt::GlobalColor light, Qt::GlobalColor dark)
{
    BarGradient g;
    g.light = light;
    g.dark = dark;
    return g;
}

} // namespace

HealthBar healthBar(int percent, int diskStatus)
{
    HealthBar bar;
    // A percent outside 0 to 100 gives a bar that is not drawn.
    if (percent > 100 || percent < 0)
        return bar;
    bar.drawn = true;
    // For example, 100 % gives 249, 50 % gives 124, and 0 % gives 0 after the clamp.
    bar.barWidth = std::max(0, percent * 5 / 2 - 1);
    // Status 1 is drawn green and status 2 yellow; every other status, 0 included, is drawn red.
    if (diskStatus == 1)
        bar.colours = lightDark(Qt::green, Qt::darkGreen);
    else if (diskStatus == 2)
        bar.colours = lightDark(Qt::yellow, Qt::darkYellow);
    else
        bar.colours = lightDark(Qt::red, Qt::darkRed);
    bar.text = QStringLiteral("%1%2").arg(percent).arg(QLatin1Char('%'));
    return bar;
}

UsedSpaceBar usedSpaceBar(quint64 totalBytes, quint64 usedBytes, int boxWidth)
{
    UsedSpaceBar bar;
    // Used bytes above the total clamp to 100. A zero total or zero used bytes leaves usedPercent
    // at its default.
    if (totalBytes > 0 && usedBytes > 0)
        bar.usedPercent = static_cast<int>(std::min<quint64>(100 * usedBytes / totalBytes, 100));
    // For example, boxWidth 200 at 85 % gives a width of 170 and the second colour pair. Any share
    // below 100 still gets a width of at least 1.
    bar.barWidth = bar.usedPercent >= 100 ? boxWidth : std::max(1, boxWidth * bar.usedPercent / 100);
    if (bar.usedPercent < 80) {
        bar.colours.base = 0x4596f8;
        bar.colours.tint = 0xc8e0fd;
    } else if (bar.usedPercent < 90) {
        bar.colours.base = 0xf9f38e;
        bar.colours.tint = 0xfefde2;
    } else {
        bar.colours.base = 0xf55538;
        bar.colours.tint = 0xfdd6ce;
    }
    return bar;
}

StatusBar statusBar(int value, int threshold, int advisory, int performance, int boxWidth)
{
    StatusBar bar;
    // An attribute with advisory 1 and performance 0 gets no bar.
    if (advisory == 1 && performance == 0)
        return bar;
    bar.drawn = true;
    bar.percent = std::min(attributePercent(value), 100);
    // The bar is at least 3 wide, and a full bar stops one short of the box.
    bar.barWidth = bar.percent >= 100 ? boxWidth - 1 : std::max(3, boxWidth * bar.percent / 100);
    if (value > threshold && value > 20)
        bar.colours = lightDark(Qt::green, Qt::darkGreen);
    else if (value < 6)
        bar.colours = lightDark(Qt::red, Qt::darkRed);
    else
        bar.colours = lightDark(Qt::yellow, Qt::darkYellow);
    // A threshold of 10 or less puts the marker at 10 % of the box, and one over 100 puts it at
    // the end. For example, boxWidth 200 with threshold 50 gives 100.
    const int thresholdX = boxWidth * (threshold <= 10 ? 10 : std::min(threshold, 100)) / 100;
    // A value under 6 gets a red bar and no markers.
    if (value < 6)
        return bar;
    // When the value is above both the threshold and 10, a red marker sits at 5 % and a yellow one
    // at the threshold, unless the threshold is 100 or more. Otherwise the threshold itself is
    // marked red. So a value of 11 to 20 above its threshold is drawn yellow but carries both
    // markers.
    if (value > threshold && value > 10) {
        bar.markers.append({ boxWidth * 5 / 100, Qt::red });
        if (threshold < 100)
            bar.markers.append({ thresholdX, Qt::yellow });
    } else {
        bar.markers.append({ thresholdX, Qt::red });
    }
    return bar;
}
