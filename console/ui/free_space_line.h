// The used-space bar of one volume in the volumes table.
#pragma once

#include <QWidget>

class freeSpaceLine : public QWidget {
    Q_OBJECT
public:
    explicit freeSpaceLine(QWidget *parent = nullptr);
    void setSpace(quint64 totalBytes, quint64 usedBytes);
    QSize sizeHint() const override { return QSize(160, 15); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    quint64 m_total = 0;
    quint64 m_used = 0;
};
