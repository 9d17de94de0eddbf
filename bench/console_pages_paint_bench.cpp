// Paint time per frame of the console's two heavy pages at 1280 × 800 on the offscreen
// platform: the scan map of a 20 TB disk with 10,000 bad ranges, and the temperature graph
// of a 30-day history of eight disks at one sample a minute (345,600 samples).
// Options of other benchmarks are ignored; `--frames N` sets the frames measured (default 200).
#include "console/core/host_record.h"
#include "console/core/scan_map_geometry.h"
#include "console/ui/graph_widget.h"
#include "console/ui/paintblock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QRegion>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QSize frameSize(1280, 800);

struct Figures {
    double meanMs = 0;
    double medianMs = 0;
    double worstMs = 0;
};

Figures summarise(std::vector<double> ms)
{
    Figures f;
    if (ms.empty())
        return f;
    double sum = 0;
    for (double m : ms)
        sum += m;
    f.meanMs = sum / ms.size();
    std::sort(ms.begin(), ms.end());
    f.medianMs = ms[ms.size() / 2];
    f.worstMs = ms.back();
    return f;
}

void print(const char *what, const Figures &f)
{
    std::printf("%-44s mean %7.3f ms  median %7.3f ms  worst %7.3f ms  goal 16 ms: %s\n", what, f.meanMs, f.medianMs,
        f.worstMs, f.medianMs < 16.0 ? "met" : "MISSED");
}

// A 20 TB disk scanned to three quarters, scanning on, with 10,000 sorted bad ranges.
ScanMapModel bigDisk()
{
    const quint64 size = 20000000000000ULL;
    const qint64 blocks = scanBlockCount(size);
    QRandomGenerator random(7);
    QVector<BadRange> ranges;
    ranges.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        const qint64 first = static_cast<qint64>(random.bounded(static_cast<double>(blocks * ScanBlockSectors)));
        ranges.append({ first, first + random.bounded(1, 4096) });
    }
    ScanMapModel model;
    model.setState(size, 0, blocks * 3 / 4, true, ranges);
    return model;
}

Figures benchScanMap(int frames)
{
    paintblock map;
    map.setViewportWidth(frameSize.width());
    map.setModel(bigDisk());
    std::printf("scan map: %lld blocks, %d per row, widget %dx%d\n", static_cast<long long>(map.model().blockCount()),
        map.blocksPerRow(), map.width(), map.height());
    QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    const int maxTop = std::max(0, map.height() - frameSize.height());
    for (int i = 0; i < frames; ++i) {
        // Scroll through the map: each frame exposes another window of the viewport's size.
        const int top = static_cast<int>(static_cast<qint64>(maxTop) * i / std::max(1, frames - 1));
        const QRect exposed(QPoint(0, top), frameSize);
        QElapsedTimer timer;
        timer.start();
        map.render(&image, QPoint(), QRegion(exposed), QWidget::DrawChildren);
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    return summarise(ms);
}

void fillHistory()
{
    HostRecord host;
    host.smartInterval = 60000;
    host.pollInterval = 60000;
    const QDateTime end = QDateTime::currentDateTime();
    const QDateTime start = end.addDays(-30);
    const qint64 startSecs = start.toSecsSinceEpoch();
    host.tempHistory.reserve(8 * 30 * 1440);
    QRandomGenerator random(11);
    for (int minute = 0; minute < 30 * 1440; ++minute) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(startSecs + 60LL * minute);
        for (int drive = 0; drive < 8; ++drive)
            host.tempHistory.append(
                { t, drive, 35 + drive + (minute / 60) % 12 + static_cast<int>(random.bounded(3)) });
    }
    hostTable.clear();
    hostTable.push_back(std::move(host));
}

Figures benchGraph(int frames, int viewMode, double *firstFrameMs, bool fullRepaint = false)
{
    graph_widget graph;
    graph.resize(frameSize);
    graph.setSelection(0, 3);
    graph.setViewMode(viewMode);
    graph.setCursorPosition(QPoint(640, 300));
    QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    graph.render(&image); // the first frame builds the disk's sample cache
    *firstFrameMs = timer.nsecsElapsed() / 1e6;
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        graph.setCursorPosition(QPoint(40 + i % 1200, 300)); // a mouse move repaints the graph
        if (fullRepaint)
            graph.setFahrenheit(i % 2 == 0); // the scales change: nothing of the last frame is reused
        timer.restart();
        graph.render(&image);
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    return summarise(ms);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int frames = 200;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--frames"));
    if (at >= 0 && at + 1 < args.size())
        frames = std::max(1, args.at(at + 1).toInt());

    print("scan map, 20 TB, 10,000 bad ranges", benchScanMap(frames));

    QElapsedTimer timer;
    timer.start();
    fillHistory();
    std::printf("history: %d samples of 8 disks built in %.1f ms\n", hostTable[0].tempHistory.size(),
        timer.nsecsElapsed() / 1e6);
    double first = 0;
    const Figures month = benchGraph(frames, 4, &first);
    std::printf("graph first frame (builds the disk's cache): %.3f ms\n", first);
    print("graph, last 30 days, 345,600 samples", month);
    print("graph, last 30 days, scales redrawn each frame", benchGraph(frames, 4, &first, true));
    print("graph, last 7 days", benchGraph(frames, 3, &first));
    print("graph, today", benchGraph(frames, 1, &first));
    // A poll appends one sample per disk: the next frame converts only those.
    {
        graph_widget graph;
        graph.resize(frameSize);
        graph.setSelection(0, 3);
        graph.setViewMode(4);
        QImage image(frameSize, QImage::Format_ARGB32_Premultiplied);
        graph.render(&image);
        const QDateTime now = QDateTime::currentDateTime();
        for (int drive = 0; drive < 8; ++drive)
            hostTable[0].tempHistory.append({ now, drive, 40 });
        graph.historyChanged();
        timer.restart();
        graph.render(&image);
        std::printf("graph frame after a poll appended 8 samples: %.3f ms\n", timer.nsecsElapsed() / 1e6);
    }
    hostTable.clear();
    return 0;
}
