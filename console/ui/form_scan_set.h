// The scan controls of the "Scan Disk" page: block size, sector range, start and stop, and
// the disk's scan schedule.
#pragma once

#include <QDate>
#include <QTime>
#include <QWidget>

struct DiskInfo;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

class form_scan_set : public QWidget {
    Q_OBJECT
public:
    explicit form_scan_set(QWidget *parent = nullptr);

    // Shows the disk's schedule and sets the range's default end; null for no disk.
    void showDisk(const DiskInfo *disk);

    int blockBytes() const;
    QLineEdit *fromEdit() const { return m_from; }
    QLineEdit *toEdit() const { return m_to; }
    QRadioButton *blockButton(int index) const { return m_sizes[index]; }
    QComboBox *periodList() const { return m_period; }
    QComboBox *dayList() const { return m_day; }
    QDateEdit *dateEdit() const { return m_date; }
    QTimeEdit *timeEdit() const { return m_time; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *setButton() const { return m_set; }
    QString currentScheduleText() const;
    QString errorText() const;

signals:
    // A checked request: block size in bytes and the sector range.
    void startScan(int blockBytes, qint64 firstSector, qint64 lastSector);
    void stopScan();
    void setSchedule(int period, int weekday, const QDate &date, const QTime &time);

private:
    void requestStart();

    QRadioButton *m_sizes[3];
    QLineEdit *m_from;
    QLineEdit *m_to;
    QPushButton *m_start;
    QPushButton *m_stop;
    QLabel *m_current;
    QLabel *m_error;
    QComboBox *m_period;
    QComboBox *m_day;
    QDateEdit *m_date;
    QTimeEdit *m_time;
    QPushButton *m_set;
    qint64 m_lastSector = -1;
};
