// The event log model: levels with their icons and tooltips, newest on top, saved text, limit.
#include "console/ui/event_log.h"

#include <QIcon>
#include <gtest/gtest.h>

namespace {

// A fixed time makes the displayed and saved text exact.
const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));

// Levels 1 to 5 each have an icon, but level 4 has an empty tooltip. Levels 0 and 6 have neither
// icon nor tooltip.
TEST(EventLog, LevelsGiveTheirIconAndTooltip)
{
    const struct {
        int level;
        const char *icon;
        const char *toolTip;
    } cases[] = {
        { 1, ":/new/prefix1/images/information.png", "Info" },
        { 2, ":/new/prefix1/images/secure_at.png", "WARNING" },
        { 3, ":/new/prefix1/images/secure_red.png", "ALARM" },
        { 4, ":/new/prefix1/images/mail_error.png", "" },
        { 5, ":/new/prefix1/images/delete_small.png", "Error" },
        { 0, "", "" },
        { 6, "", "" },
    };
    for (const auto &c : cases) {
        EventLog log;
        log.addEntry(c.level, QStringLiteral("(10.0.0.5) Status: WARNING"), at);
        const QModelIndex index = log.index(0);
        EXPECT_EQ(log.entries().front().iconPath, QString::fromLatin1(c.icon)) << c.level;
        EXPECT_EQ(log.data(index, Qt::ToolTipRole).toString(), QString::fromLatin1(c.toolTip)) << c.level;
        const QVariant icon = log.data(index, Qt::DecorationRole);
        // A decoration is returned only when the level has an icon path. A non-null pixmap shows
        // that the resource exists.
        EXPECT_EQ(icon.isValid(), *c.icon != 0) << c.level;
        if (icon.isValid()) // the picture exists in the resources
            EXPECT_FALSE(icon.value<QIcon>().pixmap(16, 16).isNull()) << c.level;
        // The display text is the time as yyyy-MM-dd hh:mm:ss, a space and the message.
        EXPECT_EQ(log.data(index, Qt::DisplayRole).toString(), "2026-03-04 05:06:07 (10.0.0.5) Status: WARNING");
    }
}

// Entries are inserted at row 0, so the start entry added first ends at row 2. The saved text runs
// top down as "tooltip: time text", which gives ": " for level 4.
TEST(EventLog, NewestOnTopAndSavedTopDown)
{
    EventLog log;
    log.addStartEntry("5.0.5", "1.0", at);
    log.addEntry(5, "(My Computer) Connection error: TimeOut 10 sec. Please try again.", at.addSecs(60));
    log.addEntry(4, "mail", at.addSecs(120));
    ASSERT_EQ(log.rowCount(), 3);
    EXPECT_EQ(log.data(log.index(2), Qt::ToolTipRole).toString(), "Start");
    EXPECT_EQ(log.entries()[2].iconPath, ":/new/prefix1/images/gears_run.png");
    EXPECT_EQ(log.savedText(),
        ": 2026-03-04 05:08:07 mail\n"
        "Error: 2026-03-04 05:07:07 (My Computer) Connection error: TimeOut 10 sec. Please try "
        "again.\n"
        "Start: 2026-03-04 05:06:07 Started Orvex Disk Monitor 5.0.5, security version 1.0\n");
    log.clear();
    EXPECT_EQ(log.rowCount(), 0);
    EXPECT_EQ(log.savedText(), "");
}

// At capacity 3, five adds keep 4, 3 and 2, newest first. The stored text ends with " i" after its
// time prefix. Lowering the capacity trims at once and keeps the newest.
TEST(EventLog, DropsOldestBeyondItsCapacity)
{
    EventLog log;
    log.setCapacity(3);
    for (int i = 0; i < 5; ++i)
        log.addEntry(1, QString::number(i), at);
    ASSERT_EQ(log.rowCount(), 3);
    EXPECT_TRUE(log.entries().front().text.endsWith(" 4"));
    EXPECT_TRUE(log.entries().back().text.endsWith(" 2"));
    log.setCapacity(1);
    ASSERT_EQ(log.rowCount(), 1);
    EXPECT_TRUE(log.entries().front().text.endsWith(" 4"));
}

} // namespace
