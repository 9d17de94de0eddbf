// The console's event log: entries newest first, each with its level, icon, tooltip and text.
// A list model, so the widget only shows it and the log is tested without a display.
#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QString>
#include <QVector>

struct EventLogEntry {
    int level = 0; // 1 Info, 2 WARNING, 3 ALARM, 4 mail error, 5 Error; 0 the start entry
    QString iconPath; // empty for none
    QString toolTip; // the level's name
    QString text; // "yyyy-MM-dd hh:mm:ss message"
};

class EventLog : public QAbstractListModel {
    Q_OBJECT
public:
    // At most this many entries are kept; the oldest go first (a console left running for
    // months with a failing disk logs one entry per poll).
    static const int defaultCapacity = 20000;

    explicit EventLog(QObject *parent = nullptr);

    // The icon and the tooltip of a level; empty for a level outside 1 to 5 (and no tooltip for 4).
    static QString levelIconPath(int level);
    static QString levelToolTip(int level);
    // "%1 %2 %3": ISO date, ISO time and the message.
    static QString entryText(const QDateTime &time, const QString &message);

    // Adds an entry on top.
    void addEntry(int level, const QString &message, const QDateTime &time = QDateTime::currentDateTime());
    // The first entry of a run: gears icon, tooltip "Start".
    void addStartEntry(
        const QString &version, const QString &securityVersion, const QDateTime &time = QDateTime::currentDateTime());
    void clear();
    void setCapacity(int entries);

    const QVector<EventLogEntry> &entries() const { return m_entries; }
    // The saved form: "%2: %1\n" (tooltip, text) per entry from the top.
    QString savedText() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    void insertOnTop(EventLogEntry entry);
    QVector<EventLogEntry> m_entries; // newest first
    int m_capacity = defaultCapacity;
};
