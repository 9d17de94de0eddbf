// The temperature graph.
#include "console/ui/graph_widget.h"

#include "console/core/graph_period.h"
#include "console/core/host_record.h"

#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>

namespace {

// Null for any host index outside hostTable. Range mode reads the host's rangeHistory and every
// other mode reads tempHistory.
const QVector<TempSample> *sourceOf(int host, int viewMode)
{
    if (host < 0 || host >= static_cast<int>(hostTable.size()))
        return nullptr;
    return viewMode == ViewRange ? &hostTable[host].rangeHistory : &hostTable[host].tempHistory;
}

} // namespace

// The four images are the background strips and the read-out backing. Mouse tracking makes
// mouseMoveEvent fire without a pressed button, and setViewMode computes the first period.
graph_widget::graph_widget(QWidget *parent)
    : QWidget(parent)
    , m_top(QStringLiteral(":/new/prefix1/images/fon_top.png"))
    , m_center(QStringLiteral(":/new/prefix1/images/fon_center.png"))
    , m_bottom(QStringLiteral(":/new/prefix1/images/fon_bottom.png"))
    , m_legend(QStringLiteral(":/new/prefix1/images/fon_legend.png"))
{
    setMouseTracking(true);
    setMinimumSize(300, 200);
    setViewMode(ViewCurrentHour);
}

void graph_widget::setSelection(int host, int disk)
{
    // Any invalid host forces both indices to -1, whatever disk was passed.
    const bool valid = host >= 0 && host < static_cast<int>(hostTable.size());
    // The cached points are dropped only when the host or disk actually changes.
    if (hostIndex != (valid ? host : -1) || diskIndex != (valid ? disk : -1))
        m_cacheValid = false;
    hostIndex = valid ? host : -1;
    diskIndex = valid ? disk : -1;
    // With no host both thresholds are 0, which paintScale treats as "draw no threshold line".
    warnTemp = valid ? hostTable[host].warnTemp : 0;
    critTemp = valid ? hostTable[host].critTemp : 0;
    historyChanged();
}

void graph_widget::setViewMode(int mode, const QDateTime &from, const QDateTime &to)
{
    if (mode != viewMode)
        m_cacheValid = false; // the range mode reads another history
    viewMode = mode;
    // graphPeriod derives start and end from the mode and the present time. The new range also
    // changes the layer key, so the next paint redraws the scale.
    const GraphPeriod period = graphPeriod(mode, now(), from, to);
    rangeStart = period.start;
    rangeEnd = period.end;
    update();
}

void graph_widget::setFahrenheit(bool on)
{
    m_fahrenheit = on;
    update();
}

void graph_widget::historyChanged()
{
    // The cache notices appended, pruned or replaced samples by the history's size and first
    // sample; a repaint is enough.
    update();
}

void graph_widget::setNow(const QDateTime &now)
{
    m_now = now;
    // Recomputes the period against the fixed time; the current start and end are handed back as
    // From and To, so range mode keeps its period.
    setViewMode(viewMode, rangeStart, rangeEnd);
}

void graph_widget::setCursorPosition(const QPoint &position)
{
    m_cursor = position;
    update();
}

QDateTime graph_widget::now() const
{
    // The default invalid m_now means each call reads the system clock afresh.
    return m_now.isValid() ? m_now : QDateTime::currentDateTime();
}

qint64 graph_widget::gapSeconds() const
{
    // Consecutive samples further apart than a few check periods are not joined.
    if (hostIndex < 0)
        return 600;
    const HostRecord &host = hostTable[hostIndex];
    // The larger of the two intervals, divided by 1000 to get seconds.
    const qint64 period = std::max<qint64>(host.smartInterval, host.pollInterval) / 1000;
    // Example: intervals of 3,600,000 and 60,000 give 3600, so the gap is 10800 s. With only
    // 60,000 the result is 3 × 60 = 180, raised to the 600 s floor.
    return std::max<qint64>(600, 3 * period);
}

const QVector<HistoryPoint> &graph_widget::points()
{
    // The cache key is the source's size (-1 when there is none) and its first sample's time.
    const QVector<TempSample> *source = sourceOf(hostIndex, viewMode);
    const int size = source ? source->size() : -1;
    const QDateTime first = source && !source->isEmpty() ? source->first().time : QDateTime();
    // Nothing appended, pruned or replaced: reuse. Pruning old samples changes the first time, so
    // it fails this test and the later ones.
    if (m_cacheValid && size == m_cacheSourceSize && first == m_cacheFirstTime)
        return m_points;
    // Growth with the same first sample takes the incremental path. A cache built from an empty
    // source (size 0) rebuilds in full instead.
    if (m_cacheValid && source && diskIndex >= 0 && size > m_cacheSourceSize && m_cacheSourceSize > 0
        && first == m_cacheFirstTime) {
        // A poll appended samples: convert only those (local times are costly to convert).
        const QVector<HistoryPoint> added = diskHistory(source->mid(m_cacheSourceSize), diskIndex);
        // Appended samples that start before the cached last point would break the time order, so
        // the whole list is converted again.
        const bool inOrder = m_points.isEmpty() || added.isEmpty() || added.first().time >= m_points.last().time;
        m_points += added;
        if (!inOrder)
            m_points = diskHistory(*source, diskIndex);
    } else {
        // No source, or no disk selected, leaves an empty list.
        m_points = source && diskIndex >= 0 ? diskHistory(*source, diskIndex) : QVector<HistoryPoint>();
    }
    m_cacheSourceSize = size;
    m_cacheFirstTime = first;
    m_cacheValid = true;
    return m_points;
}

void graph_widget::mouseMoveEvent(QMouseEvent *event)
{
    m_cursor = event->pos();
    update();
}

void graph_widget::mousePressEvent(QMouseEvent *event)
{
    m_cursor = event->pos();
    update();
}

void graph_widget::leaveEvent(QEvent *)
{
    // (-1, -1) fails the plot-area test in paintEvent, so the read-out disappears.
    m_cursor = QPoint(-1, -1);
    update();
}

void graph_widget::paintScale(QPainter &painter)
{
    const int w = width();
    const int h = height();
    // Lengths are logical pixels: the painter applies the screen's scale factor.
    painter.drawPixmap(QRect(0, 0, w, 20), m_top);
    painter.drawPixmap(QRect(0, 20, w, h - 40), m_center);
    painter.drawPixmap(QRect(0, h - 20, w, 20), m_bottom);

    // Plot geometry, repeated in paintEvent and kept equal there. Time runs from x 30 to w - 20,
    // and 0 °C sits on the axis. 100 °C sits at axisY - (h - 70), so a height of 200 puts 50 °C at
    // y 115.
    const int axisY = h - 20;
    const int left = 30;
    const int right = w - 10;
    const double plotWidth = w - 50;
    const double usable = h - 70;
    auto yOf = [&](double celsius) { return axisY - celsius * usable / 100.0; };

    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(left, 10, left, h - 12);
    painter.drawLine(left, axisY, right, axisY);

    QFont font(QStringLiteral("Tahoma"), 10);
    painter.setFont(font);
    painter.drawText(35, 20, m_fahrenheit ? QStringLiteral("F") : QStringLiteral("C"));
    font.setPointSize(7);
    painter.setFont(font);

    const QColor gridColour(12, 43, 153);
    QPen grid(gridColour, 1, Qt::DashLine);
    // Ten dashed lines, one every 10 °C, always at Celsius positions; temperatureStepLabel only
    // changes their labels for Fahrenheit.
    for (int i = 1; i <= 10; ++i) {
        const double y = yOf(10 * i);
        painter.setPen(grid);
        painter.drawLine(QPointF(31, y), QPointF(right, y));
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(left - 3, y), QPointF(left, y));
        painter.drawText(QRectF(0, y - 7, left - 4, 14), Qt::AlignRight | Qt::AlignVCenter,
            QString::number(temperatureStepLabel(i, m_fahrenheit)));
    }

    const qint64 start = rangeStart.toSecsSinceEpoch();
    const qint64 end = rangeEnd.toSecsSinceEpoch();
    // A span of at least one second avoids dividing by zero when start equals end.
    const qint64 span = std::max<qint64>(1, end - start);
    auto xOf = [&](qint64 t) { return left + (t - start) * plotWidth / span; };
    auto mark = [&](qint64 t, bool gridLine, const QString &label) {
        const double x = xOf(t);
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(x, axisY), QPointF(x, axisY + 3));
        if (gridLine) {
            painter.setPen(grid);
            painter.drawLine(QPointF(x, 20), QPointF(x, axisY));
        }
        if (!label.isEmpty()) {
            painter.setPen(Qt::black);
            const QFontMetrics metrics(painter.font());
            const int textWidth = metrics.horizontalAdvance(label);
            // Labels are centred on their mark but clamped to stay between x 0 and w - 1.
            const double tx = std::min<double>(std::max<double>(x - textWidth / 2.0, 0), w - textWidth - 1);
            painter.drawText(QPointF(tx, axisY + 13), label);
        }
    };
    const QString clock = QStringLiteral("hh:mm:ss");
    const QString day = QStringLiteral("MM/dd/yyyy");
    switch (viewMode) {
    case ViewCurrentHour:
        // Thirteen ticks, one every 5 minutes; only 30 and 60 minutes get a grid line and a time
        // label.
        for (int s = 0; s <= 3600; s += 300)
            mark(start + s, s == 1800 || s == 3600,
                s == 1800 || s == 3600 ? rangeStart.addSecs(s).toString(clock) : QString());
        break;
    case ViewToday:
    case ViewYesterday:
        // Hourly ticks, added by calendar seconds from the start. Hours 6, 12, 18 and 24 get a
        // grid line and a label.
        for (int hour = 0; hour <= 24; ++hour) {
            const bool major = hour > 0 && hour % 6 == 0;
            mark(rangeStart.addSecs(hour * 3600).toSecsSinceEpoch(), major,
                major ? rangeStart.addSecs(hour * 3600).toString(clock) : QString());
        }
        break;
    case ViewLast7Days:
        // Day labels are written 4 pixels right of each day's start rather than centred; there is
        // no grid line at day 0.
        for (int d = 0; d < 7; ++d) {
            const QDateTime dayStart = rangeStart.addDays(d);
            mark(dayStart.toSecsSinceEpoch(), d > 0, QString());
            painter.drawText(QPointF(xOf(dayStart.toSecsSinceEpoch()) + 4, axisY + 13), dayStart.toString(day));
        }
        break;
    case ViewLast30Days:
        // Daily ticks over 31 marks; every fifth day after the start gets a grid line and a date.
        for (int d = 0; d <= 30; ++d) {
            const bool major = d > 0 && d % 5 == 0;
            const QDateTime dayStart = rangeStart.addDays(d);
            mark(dayStart.toSecsSinceEpoch(), major, major ? dayStart.toString(day) : QString());
        }
        break;
    // Range mode and any other mode show only the start and end stamps at the two ends of the
    // axis.
    default: {
        const QString both = QStringLiteral("MM/dd/yyyy hh:mm:ss");
        painter.setPen(Qt::black);
        painter.drawText(QPointF(left, axisY + 13), rangeStart.toString(both));
        const QString endText = rangeEnd.toString(both);
        painter.drawText(QPointF(right - QFontMetrics(painter.font()).horizontalAdvance(endText), axisY + 13), endText);
    }
    }

    auto threshold = [&](int celsius, Qt::GlobalColor colour, const QString &text) {
        // Thresholds of 30 °C or below are not drawn, which hides them when there is no host; the
        // m_drew flags repeat this test.
        if (celsius <= 30)
            return;
        const double y = yOf(celsius);
        painter.setPen(QPen(colour, 1, Qt::DashLine));
        painter.drawLine(QPointF(31, y), QPointF(right, y));
        // Yellow lines get their text in dark yellow; red lines keep red text.
        painter.setPen(colour == Qt::yellow ? QColor(Qt::darkYellow) : QColor(colour));
        const int textWidth = QFontMetrics(painter.font()).horizontalAdvance(text);
        painter.drawText(QPointF(right - textWidth - 2, y - 3), text);
    };
    threshold(warnTemp, Qt::yellow, QStringLiteral("Warning Threshold"));
    threshold(critTemp, Qt::red, QStringLiteral("Critical Threshold"));
    m_drewWarning = warnTemp > 30;
    m_drewCritical = critTemp > 30;
}

void graph_widget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width();
    const int h = height();
    // Lengths are logical pixels: the painter applies the screen's scale factor.
    // Background, axes, scales and thresholds change only with the size, the period, the unit
    // and the thresholds: they are drawn once into a layer that every other frame reuses.
    const qreal ratio = devicePixelRatioF();
    // The key lists every input paintScale reads, including the device pixel ratio, so moving to
    // another screen also rebuilds the layer.
    const QString key = QStringLiteral("%1x%2@%3|%4|%5|%6|%7|%8|%9")
                            .arg(w)
                            .arg(h)
                            .arg(ratio)
                            .arg(m_fahrenheit)
                            .arg(viewMode)
                            .arg(rangeStart.toSecsSinceEpoch())
                            .arg(rangeEnd.toSecsSinceEpoch())
                            .arg(warnTemp)
                            .arg(critTemp);
    if (key != m_layerKey) {
        // Allocated in device pixels, with the ratio set so the layer painter still works in
        // logical pixels.
        m_layer = QPixmap(QSize(w, h) * ratio);
        m_layer.setDevicePixelRatio(ratio);
        QPainter layerPainter(&m_layer);
        paintScale(layerPainter);
        m_layerKey = key;
    }
    painter.drawPixmap(0, 0, m_layer);

    const int axisY = h - 20;
    const int left = 30;
    const int right = w - 10;
    const double plotWidth = w - 50;
    const double usable = h - 70;
    auto yOf = [&](double celsius) { return axisY - celsius * usable / 100.0; };
    QFont font(QStringLiteral("Tahoma"), 7);
    painter.setFont(font);
    const QString clock = QStringLiteral("hh:mm:ss");
    const qint64 start = rangeStart.toSecsSinceEpoch();
    const qint64 end = rangeEnd.toSecsSinceEpoch();
    const qint64 span = std::max<qint64>(1, end - start);
    auto xOf = [&](qint64 t) { return left + (t - start) * plotWidth / span; };

    m_drewNowLine = false;
    const QDateTime present = now();
    // Drawn only in modes that showsCurrentTimeLine allows and only while the present lies inside
    // the period; its label is clamped at the right edge only.
    if (showsCurrentTimeLine(viewMode) && present >= rangeStart && present <= rangeEnd) {
        const double x = xOf(present.toSecsSinceEpoch());
        painter.setPen(QPen(Qt::darkCyan, 1, Qt::DashLine));
        painter.drawLine(QPointF(x, 20), QPointF(x, axisY));
        painter.setPen(Qt::darkCyan);
        const QString label = present.toString(clock);
        const int textWidth = QFontMetrics(painter.font()).horizontalAdvance(label);
        painter.drawText(QPointF(std::min<double>(x - textWidth / 2.0, w - textWidth - 1), 18), label);
        m_drewNowLine = true;
    }

    // The curve: a pen whose colour follows the temperature, from the axis up to 100 °C.
    const QVector<HistoryPoint> &history = points();
    // Each returned line is one unbroken run: x is measured from the plot's left edge and y is in
    // Celsius. Runs are split wherever samples lie more than gapSeconds apart.
    const QVector<QVector<QPointF>> lines = reduceHistory(history, start, end, plotWidth, gapSeconds());
    // The gradient runs from 100 °C (stop 0) down to the axis (stop 1), so temperature T sits at
    // (100 - T) / 100. For example, warning 50 and critical 60 put green at 0.75 (25 °C), yellow
    // at 0.5 and red at 0.4. qBound keeps thresholds outside 0 to 100 in range.
    QLinearGradient gradient(0, yOf(100), 0, axisY);
    gradient.setColorAt(1.0, Qt::darkGreen);
    gradient.setColorAt(qBound(0.0, (100 - warnTemp * 0.5) / 100.0, 1.0), Qt::green);
    gradient.setColorAt(qBound(0.0, (100 - warnTemp) / 100.0, 1.0), Qt::yellow);
    gradient.setColorAt(qBound(0.0, (100 - critTemp) / 100.0, 1.0), Qt::red);
    gradient.setColorAt(0.0, Qt::darkRed);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QBrush(gradient), 2));
    m_drawnPoints = 0;
    // Separate segments rather than one long polyline: a wide pen on a polyline that folds back
    // on itself inside each pixel column costs the stroker far more than the same short lines.
    QVector<QLineF> segments;
    for (const QVector<QPointF> &line : lines) {
        QPointF previous(left + line.first().x(), yOf(line.first().y()));
        if (line.size() == 1) {
            // A lone sample (its neighbours too far away to join) shows as a dot.
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(QBrush(gradient));
            painter.drawEllipse(previous, 2.5, 2.5);
            painter.restore();
        }
        for (int i = 1; i < line.size(); ++i) {
            const QPointF next(left + line[i].x(), yOf(line[i].y()));
            segments.append(QLineF(previous, next));
            previous = next;
        }
        // The count includes lone dots, so a curve of isolated samples still counts as drawn.
        m_drawnPoints += line.size();
    }
    painter.drawLines(segments);

    m_drawnMessage.clear();
    // No host shows "No connection"; a host with nothing drawn in the period shows "Unknown".
    if (hostIndex < 0) {
        m_drawnMessage = QStringLiteral("No connection");
        QFont bold = painter.font();
        bold.setPointSize(14);
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(Qt::black);
        painter.drawText(rect(), Qt::AlignCenter, m_drawnMessage);
        painter.setFont(font);
    } else if (m_drawnPoints == 0) {
        m_drawnMessage = QStringLiteral("Unknown");
        painter.setPen(Qt::black);
        QFont big = painter.font();
        big.setPointSize(12);
        painter.setFont(big);
        painter.drawText(rect(), Qt::AlignCenter, m_drawnMessage);
        painter.setFont(font);
    }

    m_cursorText.clear();
    // The read-out appears only strictly inside the plot band: x in (30, w - 10] and y between 20
    // and the axis.
    if (m_cursor.x() > left && m_cursor.y() < axisY && m_cursor.y() > 20 && m_cursor.x() <= right) {
        const int x = m_cursor.x();
        painter.setPen(QPen(Qt::blue, 1));
        painter.drawLine(x, 20, x, axisY);
        // The inverse of xOf. For example, with w 350 (plot width 300) and a one-hour span, x 180
        // gives 150 × 3600 / 300 = 1800 s, the middle of the hour.
        const qint64 t = start + static_cast<qint64>((x - left) * static_cast<double>(span) / plotWidth);
        const QDateTime time = QDateTime::fromSecsSinceEpoch(t);
        // A negative result from temperatureAt, or having no host, shows "Unknown".
        const int celsius = hostIndex >= 0 ? temperatureAt(history, t, gapSeconds()) : -1;
        const QString temperature = celsius < 0 ? QStringLiteral("Unknown")
                                                : QStringLiteral("%1 %2")
                                                      .arg(m_fahrenheit ? celsius * 9 / 5 + 32 : celsius)
                                                      .arg(m_fahrenheit ? QLatin1Char('F') : QLatin1Char('C'));
        // The C locale keeps the month abbreviation independent of the system language.
        m_cursorText
            = QLocale::c().toString(time, QStringLiteral("MMM dd yyyy hh:mm:ss")) + QLatin1Char('\n') + temperature;
        QFont normal = font;
        normal.setBold(false);
        painter.setFont(normal);
        const QFontMetrics metrics(normal);
        const QRect box
            = metrics.boundingRect(QRect(0, 0, 400, 100), Qt::AlignLeft, m_cursorText).adjusted(-4, -2, 4, 2);
        // The box sits 6 pixels right of the cursor and above it, but never higher than y 22; it
        // flips to end 6 pixels left of the cursor when it would pass w - 2.
        QRect placed = box.translated(x + 6 - box.left(), std::max(22, m_cursor.y() - box.height() - 4) - box.top());
        if (placed.right() > w - 2)
            placed.moveRight(x - 6);
        painter.drawPixmap(placed, m_legend);
        painter.setPen(Qt::black);
        painter.drawRect(placed);
        painter.drawText(placed.adjusted(4, 2, -4, -2), Qt::AlignLeft, m_cursorText);
    }
}
