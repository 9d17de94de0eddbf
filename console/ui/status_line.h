// The status bar cell of an attribute in the S.M.A.R.T. table: value against threshold, and
// the percentage text in the 40 pixels to its right.
#pragma once

#include <QWidget>

class statusLine : public QWidget {
    Q_OBJECT
public:
    explicit statusLine(QWidget *parent = nullptr);
    void setAttribute(int value, int threshold, int advisory, int performance);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_value = 0;
    int m_threshold = 0;
    int m_advisory = 1;
    int m_performance = 0;
};
