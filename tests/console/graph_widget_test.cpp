// The temperature graph on the offscreen platform with a history made here: the current-time
// line by view mode, threshold lines, "Unknown" and "No connection", the cursor read-out, and a
// 30-day, eight-disk history reduced to a few points per pixel column.
#include "console/console_test_support.h"
#include "console/core/graph_period.h"
#include "console/ui/graph_widget.h"

#include <QDir>

namespace {

const QDateTime now(QDate(2026, 3, 15), QTime(14, 37, 22));

void saveScreenshot(QWidget *widget, const QString &name)
{
    QDir().mkpath(TARNWATCH_SCREENSHOT_DIR);
    widget->grab().save(QStringLiteral(TARNWATCH_SCREENSHOT_DIR "/%1.png").arg(name));
}

// One host whose eight disks were sampled every minute for 30 days up to `now`.
void addMonthOfEightDisks(int warnTemp, int critTemp)
{
    HostRecord host;
    host.warnTemp = warnTemp;
    host.critTemp = critTemp;
    const qint64 end = now.toSecsSinceEpoch();
    for (qint64 t = end - 30 * 86400; t <= end; t += 60) {
        const QDateTime time = QDateTime::fromSecsSinceEpoch(t);
        for (int drive = 0; drive < 8; ++drive)
            host.tempHistory.append({ time, drive, 30 + drive * 3 + static_cast<int>((t / 3600) % 10) });
    }
    host.tempHistory[8 * 20000 + 5].temperature = 97; // one peak on disk 5
    addHost(std::move(host));
}

} // namespace

class GraphWidgetTest : public HostTableTest { };

TEST_F(GraphWidgetTest, PeriodsLinesAndMessages)
{
    addMonthOfEightDisks(30, 60);
    graph_widget graph;
    graph.resize(900, 500);
    graph.setNow(now);

    graph.grab();
    EXPECT_EQ(graph.drawnMessage(), "No connection");

    graph.setSelection(0, 5);
    EXPECT_EQ(graph.warnTemp, 30);
    EXPECT_EQ(graph.critTemp, 60);
    graph.setViewMode(ViewLast30Days);
    graph.setCursorPosition(QPoint(450, 200));
    graph.grab();
    EXPECT_TRUE(graph.drawnMessage().isEmpty());
    EXPECT_FALSE(graph.drewWarningLine()); // 30 °C or lower: no warning line
    EXPECT_TRUE(graph.drewCriticalLine());
    EXPECT_TRUE(graph.drewCurrentTimeLine());
    // 43,201 samples of the disk over 850 columns: at most two points a column.
    EXPECT_GT(graph.drawnPointCount(), 850);
    EXPECT_LE(graph.drawnPointCount(), 2 * 851);
    // x 450 of 30 + 850 pixels for 30 days from February 14th: February 28th, in the evening.
    EXPECT_TRUE(graph.cursorText().startsWith("Feb 28 2026 19:")) << graph.cursorText().toStdString();
    EXPECT_TRUE(graph.cursorText().endsWith(" C"));
    saveScreenshot(&graph, "graph_widget_eight_disks_30_days");

    graph.setViewMode(ViewYesterday);
    graph.grab();
    EXPECT_FALSE(graph.drewCurrentTimeLine());
    EXPECT_EQ(graph.rangeStart, QDateTime(QDate(2026, 3, 14), QTime(0, 0)));

    graph.setViewMode(ViewRange, now.addDays(-40), now.addDays(-35));
    graph.grab();
    EXPECT_EQ(graph.drawnMessage(), "Unknown"); // the range history is empty
    EXPECT_FALSE(graph.drewCurrentTimeLine());

    graph.setViewMode(ViewCurrentHour);
    graph.setSelection(0, 9); // a disk without samples
    graph.grab();
    EXPECT_EQ(graph.drawnMessage(), "Unknown");

    graph.setSelection(-1, -1);
    EXPECT_EQ(graph.warnTemp, 0);
    graph.grab();
    EXPECT_EQ(graph.drawnMessage(), "No connection");
}
