// The tray's temperature read-out: digits drawn as thin seven-segment strokes on 16 x 16 pixels.
#pragma once

#include <QColor>
#include <QPixmap>

// The colour of a colour index: 0 white, 1 black, 2 red, 3 dark red, 4 green, 5 dark green,
// 6 blue, 7 dark blue, 8 cyan, 9 dark cyan, 10 magenta, 11 dark magenta, 12 yellow,
// 13 dark yellow, 14 gray, 15 dark gray, 16 light gray; black outside that range.
QColor colourOfIndex(int index);

// The 16 x 16 icon showing `temperature` (0 to 999; others are clamped) in colour `colourIndex`.
// One-, two- and three-digit numbers get their own digit widths and offsets so they fit; a
// thin halo in a contrasting colour keeps the strokes readable on light and dark panels.
QPixmap drawTrayTemperature(int temperature, int colourIndex);
