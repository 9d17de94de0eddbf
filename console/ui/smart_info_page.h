// The "SMART Info" page: the attribute table with type pictures, percentage and status bar,
// the legend of the pictures, and the description pane of the selected attribute.
#pragma once

#include <QVector>
#include <QWidget>

struct DiskInfo;
class QTableWidget;
class QTextBrowser;

class SmartInfoPage : public QWidget {
    Q_OBJECT
public:
    explicit SmartInfoPage(QWidget *parent = nullptr);

    void showNothing();
    void showDisk(const DiskInfo &disk);

    QTableWidget *table() const { return m_table; }
    QTextBrowser *description() const { return m_description; }
    // The description page of an attribute (type picture and text, "No Information" without).
    static QString descriptionHtml(const QString &iconPath, const QString &text);

public slots:
    // Column widths follow the user's resizing: a resized column keeps its width across refreshes.
    void SMART_sectionResized(int column, int oldWidth, int newWidth);
    void SMART_sectionAutoResize();
    void SMART_sectionTimerResize();

private slots:
    void showDescription();

private:
    QTableWidget *m_table;
    QTextBrowser *m_description;
    QVector<int> m_userWidths; // 0: sized to contents
    QVector<QString> m_descriptions;
    QVector<QString> m_icons;
    bool m_applyingWidths = false;
};
