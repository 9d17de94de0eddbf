// The scan map: one 6-pixel square per 50 MB block, coloured by the scan's result. Only the
// blocks inside the exposed rectangle are painted.
#pragma once

#include "console/core/scan_map_geometry.h"

#include <QWidget>

class paintblock : public QWidget {
    Q_OBJECT
public:
    explicit paintblock(QWidget *parent = nullptr);

    // Takes the disk's scan state and repaints.
    void setDisk(const DiskInfo &disk);
    void setModel(const ScanMapModel &model);
    // The scroll area's viewport width decides the blocks per row.
    void setViewportWidth(int width);

    const ScanMapModel &model() const { return m_model; }
    int blocksPerRow() const { return m_perRow; }

signals:
    void blockDoubleClicked(qint64 block);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void relayout();

    ScanMapModel m_model;
    int m_viewportWidth = 400;
    int m_perRow = 63;
};
