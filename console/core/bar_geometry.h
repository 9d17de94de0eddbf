// Lengths and colours of the three bar widgets of the pages (health, used space, attribute
// status), in logical pixels, computed apart from painting so they are tested as tables.
#pragma once

#include <QPair>
#include <QString>
#include <QVector>

// Colours of a bar's vertical gradient.
struct BarGradient {
    // The health and status bars: white at 0.0, light at 0.2, dark at 1.0.
    Qt::GlobalColor light = Qt::white;
    Qt::GlobalColor dark = Qt::white;
    // The used-space bar: base at 0.0 and 1.0, tint at 0.3 (0xRRGGBB).
    quint32 base = 0;
    quint32 tint = 0;
};

// The health bar: 250 × 11 box, a bar p × 2.5 − 1 wide (at least 0).
struct HealthBar {
    bool drawn = false; // false above 100
    int barWidth = 0;
    BarGradient colours;
    QString text; // "%1%"
};
HealthBar healthBar(int percent, int diskStatus);

// The used-space bar of one volume in a box `boxWidth` wide.
struct UsedSpaceBar {
    int usedPercent = 0;
    int barWidth = 0;
    BarGradient colours;
};
UsedSpaceBar usedSpaceBar(quint64 totalBytes, quint64 usedBytes, int boxWidth);

// The status bar of an attribute in a box `boxWidth` wide (the cell width minus 40).
struct StatusBar {
    bool drawn = false; // false for an information attribute
    int percent = 0;
    int barWidth = 0;
    BarGradient colours;
    QVector<QPair<int, Qt::GlobalColor>> markers; // x of each 2-pixel marker line and its colour
};
StatusBar statusBar(int value, int threshold, int advisory, int performance, int boxWidth);
