// The health bar of the disk status panel: a 250 × 11 box with the health percent.
#pragma once

#include <QWidget>

class HealthLine : public QWidget {
    Q_OBJECT
public:
    explicit HealthLine(QWidget *parent = nullptr);
    void setValue(int percent, int diskStatus);
    // A switched-off bar is a plain box in the window colour.
    void setBarEnabled(bool on);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_percent = 101;
    int m_status = 0;
    bool m_on = true;
};
