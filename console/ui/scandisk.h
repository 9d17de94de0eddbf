// The "Scan Disk" page: the selected computer's disks and their scan state, the scan
// controls, the legend, and the block map of the selected disk in a scroll area.
#pragma once

#include <QScrollArea>
#include <QWidget>

class form_scan_set;
class paintblock;
class QLabel;
class QTreeWidget;

// A scroll area that tells the map its viewport width whenever it changes.
class my_ScrollArea : public QScrollArea {
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;

signals:
    void viewportWidthChanged(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;
};

class scandisk : public QWidget {
    Q_OBJECT
public:
    explicit scandisk(QWidget *parent = nullptr);

    void showNothing();
    // The host's disks in the status tree and, for a disk (-1: none), its map and controls.
    void showScanHostStatus(int host, int disk);

    form_scan_set *controls() const { return m_controls; }
    paintblock *map() const { return m_map; }
    QTreeWidget *statusTree() const { return m_tree; }
    QString lastScanLine() const;
    QString resultLine() const;

private:
    void startScan(int blockBytes, qint64 firstSector, qint64 lastSector);
    void stopScan();
    void setSchedule(int period, int weekday, const QDate &date, const QTime &time);
    void showBlock(qint64 block);

    form_scan_set *m_controls;
    paintblock *m_map;
    my_ScrollArea *m_scroll;
    QTreeWidget *m_tree;
    QLabel *m_lastScan;
    QLabel *m_result;
    int m_host = -1;
    int m_disk = -1;
};
