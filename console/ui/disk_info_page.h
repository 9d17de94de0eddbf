// The "Disk Info" page: the computer or disk status panel (`disk_status`), the computer's
// description pane, and the disk's identity, advanced and volume rows.
#pragma once

#include <QWidget>

struct HostRecord;
class HealthLine;
class QGroupBox;
class QLabel;
class QStackedWidget;
class QTableWidget;
class QTextBrowser;
class QTreeWidget;

class DiskInfoPage : public QWidget {
    Q_OBJECT
public:
    explicit DiskInfoPage(QWidget *parent = nullptr);

    void showNothing();
    void showHost(const HostRecord &host);
    void showDisk(const HostRecord &host, int disk, bool fahrenheit);

    // For tests: what the panel shows.
    QString titleText() const;
    QString statusText() const;
    QString statusIconPath() const { return m_statusIconPath; }
    QString thermometerText() const { return m_thermometerText; }
    QString workTimeText() const;
    QTreeWidget *infoTree() const { return m_tree; }
    QTableWidget *volumesTable() const { return m_volumes; }
    QTextBrowser *description() const { return m_description; }

private:
    void setStatus(const QString &iconPath, const QString &text);
    void setThermometer(const QString &iconPath, const QString &text);

    QGroupBox *m_panel;
    QLabel *m_title;
    QLabel *m_name;
    QLabel *m_statusIcon;
    QLabel *m_statusText;
    HealthLine *m_health;
    QLabel *m_workTime;
    QGroupBox *m_temperatureGroup;
    QLabel *m_thermometer;
    QGroupBox *m_volumesGroup;
    QTableWidget *m_volumes;
    QStackedWidget *m_stack;
    QTextBrowser *m_description;
    QTreeWidget *m_tree;
    QString m_statusIconPath;
    QString m_thermometerText;
};
