// The in-memory event log and its presentation roles.
#include "console/ui/event_log.h"

#include <QIcon>

EventLog::EventLog(QObject *parent)
    : QAbstractListModel(parent)
{
}

// Maps levels to images in the Qt resource system. Level 0 and any other value outside 1 to 5 give
// no icon.
QString EventLog::levelIconPath(int level)
{
    switch (level) {
    case 1:
        return QStringLiteral(":/new/prefix1/images/information.png");
    case 2:
        return QStringLiteral(":/new/prefix1/images/secure_at.png");
    case 3:
        return QStringLiteral(":/new/prefix1/images/secure_red.png");
    case 4:
        return QStringLiteral(":/new/prefix1/images/mail_error.png");
    case 5:
        return QStringLiteral(":/new/prefix1/images/delete_small.png");
    default:
        return QString();
    }
}

QString EventLog::levelToolTip(int level)
{
    switch (level) {
    case 1:
        return QStringLiteral("Info");
    case 2:
        return QStringLiteral("WARNING");
    case 3:
        return QStringLiteral("ALARM");
    case 5:
        return QStringLiteral("Error");
    default:
        return QString();
    }
}

// Qt::ISODate writes the date as yyyy-MM-dd and the time as hh:mm:ss, giving the entry text its
// fixed prefix.
QString EventLog::entryText(const QDateTime &time, const QString &message)
{
    return QStringLiteral("%1 %2 %3")
        .arg(time.date().toString(Qt::ISODate), time.time().toString(Qt::ISODate), message);
}

void EventLog::addEntry(int level, const QString &message, const QDateTime &time)
{
    insertOnTop({ level, levelIconPath(level), levelToolTip(level), entryText(time, message) });
}

void EventLog::addStartEntry(const QString &version, const QString &securityVersion, const QDateTime &time)
{
    // Level 0 keeps the start entry apart from levels 1 to 5, while it still gets its own icon and
    // tooltip.
    insertOnTop({ 0, QStringLiteral(":/new/prefix1/images/gears_run.png"), QStringLiteral("Start"),
        QStringLiteral("%1 %2 Started Orvex Disk Monitor %3, security version %4")
            .arg(time.date().toString(Qt::ISODate), time.time().toString(Qt::ISODate), version, securityVersion) });
}

void EventLog::clear()
{
    // A model reset tells attached views to drop all rows at once.
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

void EventLog::setCapacity(int entries)
{
    // The capacity is at least 1, so insertOnTop always has room for the new entry. The oldest
    // entries at the bottom are trimmed: for example, capacity 3 with 5 entries removes rows 3 and
    // 4.
    m_capacity = qMax(1, entries);
    if (m_entries.size() > m_capacity) {
        beginRemoveRows(QModelIndex(), m_capacity, m_entries.size() - 1);
        m_entries.resize(m_capacity);
        endRemoveRows();
    }
}

QString EventLog::savedText() const
{
    QString text;
    // The walk starts from the top, so the newest entry is written first.
    for (const EventLogEntry &entry : m_entries)
        text += QStringLiteral("%2: %1\n").arg(entry.text, entry.toolTip);
    return text;
}

int EventLog::rowCount(const QModelIndex &parent) const
{
    // The log is a flat list, so only the invisible root has rows.
    return parent.isValid() ? 0 : m_entries.size();
}

QVariant EventLog::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return QVariant();
    const EventLogEntry &entry = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return entry.text;
    case Qt::ToolTipRole:
        // An empty tooltip or icon path returns an invalid QVariant, so views show none rather
        // than an empty tip or a null icon.
        return entry.toolTip.isEmpty() ? QVariant() : QVariant(entry.toolTip);
    case Qt::DecorationRole:
        return entry.iconPath.isEmpty() ? QVariant() : QVariant(QIcon(entry.iconPath));
    default:
        return QVariant();
    }
}

void EventLog::insertOnTop(EventLogEntry entry)
{
    // When the log is full, the tail from row capacity − 1 onward is removed first, so the size
    // equals the capacity after the prepend. At 20000 entries, row 19999 goes and the new entry
    // becomes row 0.
    if (m_entries.size() >= m_capacity) {
        beginRemoveRows(QModelIndex(), m_capacity - 1, m_entries.size() - 1);
        m_entries.resize(m_capacity - 1);
        endRemoveRows();
    }
    // The begin/end pairs around each change let attached views update only the rows concerned.
    beginInsertRows(QModelIndex(), 0, 0);
    m_entries.prepend(std::move(entry));
    endInsertRows();
}
