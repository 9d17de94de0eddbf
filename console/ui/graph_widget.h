// The temperature graph: axes, thresholds, the selected disk's curve over the period and a
// cursor read-out. Only that disk's samples inside the period are drawn, a few per pixel column.
#pragma once

#include "console/core/history_reduction.h"

#include <QDateTime>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QPainter;

class graph_widget : public QWidget {
    Q_OBJECT
public:
    explicit graph_widget(QWidget *parent = nullptr);

    QDateTime rangeStart;
    QDateTime rangeEnd;
    int viewMode = 0;
    int warnTemp = 0;
    int critTemp = 0;
    int hostIndex = -1;
    int diskIndex = -1;

    // Selects a host and disk (-1 for none) and takes the host's thresholds.
    void setSelection(int host, int disk);
    // Sets the view mode and recomputes the period (From and To for the range mode).
    void setViewMode(int mode, const QDateTime &from = QDateTime(), const QDateTime &to = QDateTime());
    void setFahrenheit(bool on);
    // The history of the selected host changed (a poll or a range reply): repaint.
    void historyChanged();
    // Tests fix the present time; an invalid time means the clock.
    void setNow(const QDateTime &now);
    // Tests place the cursor read-out.
    void setCursorPosition(const QPoint &position);

    // What the last paint drew (for tests): the points of the curve and the message.
    int drawnPointCount() const { return m_drawnPoints; }
    QString drawnMessage() const { return m_drawnMessage; }
    bool drewCurrentTimeLine() const { return m_drewNowLine; }
    bool drewWarningLine() const { return m_drewWarning; }
    bool drewCriticalLine() const { return m_drewCritical; }
    QString cursorText() const { return m_cursorText; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QDateTime now() const;
    const QVector<HistoryPoint> &points();
    qint64 gapSeconds() const;
    // Background, axes, scales, time marks and thresholds.
    void paintScale(QPainter &painter);

    bool m_fahrenheit = false;
    QDateTime m_now;
    QPoint m_cursor { -1, -1 };
    QPixmap m_top, m_center, m_bottom, m_legend;
    QPixmap m_layer; // the scale layer and what it was drawn for
    QString m_layerKey;
    // The selected disk's samples in time order, rebuilt only when the selection or data change.
    QVector<HistoryPoint> m_points;
    bool m_cacheValid = false;
    int m_cacheSourceSize = -1;
    QDateTime m_cacheFirstTime;
    int m_drawnPoints = 0;
    QString m_drawnMessage;
    bool m_drewNowLine = false;
    bool m_drewWarning = false;
    bool m_drewCritical = false;
    QString m_cursorText;
};
