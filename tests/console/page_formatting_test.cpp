// The pages' texts as tables: sizes, capability lines, work time, the percentage column,
// the status panels, the bars, the graph's periods and its Fahrenheit labels.
#include "console/core/bar_geometry.h"
#include "console/core/graph_period.h"
#include "console/core/page_formatting.h"

#include <gtest/gtest.h>

namespace {

// Two fixed locales keep separators predictable. The English one uses a decimal point and comma
// grouping, the German one the reverse.
const QLocale english(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

} // namespace

TEST(PageFormatting, SizesInBinaryUnitsWithTheLocalesSeparator)
{
    // Sizes step by 1024 and keep up to three decimals without trailing zeros. For example,
    // 1000204886016 / 1024³ = 931.5133 gives 931.513 GB, and 1536 gives 1.5 KB. Under 1024 the
    // value stays in bytes with no grouping, as 1023 B and 0 B show.
    const struct {
        quint64 bytes;
        const QLocale &locale;
        const char *size;
    } cases[] = {
        { 1000204886016ULL, english, "931.513 GB" },
        { 1000204886016ULL, german, "931,513 GB" },
        { 1024, english, "1 KB" },
        { 1023, english, "1023 B" },
        { 0, english, "0 B" },
        { 1536, german, "1,5 KB" },
        { 1048576, english, "1 MB" },
        { 8001563222016ULL, english, "7.277 TB" },
        { 120000000000ULL, english, "111.759 GB" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(sizeText(c.bytes, c.locale), QString::fromUtf8(c.size)) << c.bytes;
    // userCapacityText puts the grouped exact count before the short size. byteCountText uses the
    // singular for exactly 1.
    EXPECT_EQ(userCapacityText(1000204886016ULL, english), "1,000,204,886,016 bytes (931.513 GB)");
    EXPECT_EQ(userCapacityText(1024, english), "1,024 bytes (1 KB)");
    EXPECT_EQ(byteCountText(1, english), "1 byte");
    EXPECT_EQ(userCapacityText(1000204886016ULL, german), "1.000.204.886.016 bytes (931,513 GB)");
}

TEST(PageFormatting, OfflineStatusLines)
{
    // Each code gives two lines, both indented three spaces and ending with a point. 0x01 and 0x3f
    // both read Reserved, and 0x40 and 0xff both read Vendor Specific.
    const struct {
        int status;
        const char *activity;
        const char *automatic;
    } cases[] = {
        { 0x00, "was never started", "Disabled" },
        { 0x82, "was completed without error", "Enabled" },
        { 0x83, "is in progress", "Enabled" },
        { 0x04, "was suspended by an interrupting command from host", "Disabled" },
        { 0x05, "was aborted by an interrupting command from host", "Disabled" },
        { 0x86, "was aborted by the device with a fatal error", "Enabled" },
        { 0x01, "is in a Reserved state", "Disabled" },
        { 0x3f, "is in a Reserved state", "Disabled" },
        { 0x40, "is in a Vendor Specific state", "Disabled" },
        { 0xff, "is in a Vendor Specific state", "Enabled" },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(offlineStatusLines(c.status),
            QStringList({ QStringLiteral("   Offline data collection activity %1.").arg(QLatin1String(c.activity)),
                QStringLiteral("   Auto Offline Data Collection: %1.").arg(QLatin1String(c.automatic)) }))
            << c.status;
    }
    // hexWord pads to four hex digits after 0x.
    EXPECT_EQ(hexWord(0x82), "0x0082");
}

TEST(PageFormatting, OfflineCapabilityLines)
{
    // Zero gives a single "not supported" line, while both non-zero cases below give seven lines
    // in the same order.
    EXPECT_EQ(offlineCapabilityLines(0), QStringList { "   Offline data collection not supported" });
    // 0x5b and 0x24 share no bits and together make 0x7f, so each of the seven lines flips between
    // the two cases. The third line switches between Suspend and Abort rather than gaining a "No".
    EXPECT_EQ(offlineCapabilityLines(0x5b),
        QStringList({ "   SMART execute Offline immediate", "   Auto Offline data collection on/off support",
            "   Suspend Offline collection upon new command", "   Offline surface scan supported",
            "   Self-test supported", "   No Conveyance Self-test supported", "   Selective Self-test supported" }));
    EXPECT_EQ(offlineCapabilityLines(0x24),
        QStringList({ "   No SMART execute Offline immediate", "   No Auto Offline data collection support",
            "   Abort Offline collection upon new command", "   No Offline surface scan supported",
            "   No Self-test supported", "   Conveyance Self-test supported", "   No Selective Self-test supported" }));
}

TEST(PageFormatting, SmartCapabilityLines)
{
    // 0 gives one line and 1 gives the positive saving line alone. 2 gives the negative saving
    // line plus the timer line, and 3 gives both positive lines.
    const struct {
        int capability;
        QStringList lines;
    } cases[] = {
        { 0, { "   Automatic saving of SMART data is not implemented" } },
        { 1, { "   Saves SMART data before entering power-saving mode" } },
        { 3, { "   Saves SMART data before entering power-saving mode", "   Supports SMART auto save timer" } },
        { 2,
            { "   Does not save SMART data before tentering power-saving mode", "   Supports SMART auto save timer" } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(smartCapabilityLines(c.capability), c.lines) << c.capability;
}

TEST(PageFormatting, WorkTime)
{
    // The value becomes hours, which are then split into 8760-hour years, 720-hour months and
    // 24-hour days: 10000 = 8760 + 720 + 21 × 24 + 16. Kinds 2, 3 and 4 reach 10 hours as 600 /
    // 60, 1200 / 120 and 36000 / 3600. Units of exactly 1 use the singular, the bracket always
    // says "hours", and kind 5 gives Unknown.
    const struct {
        int kind;
        qint64 value;
        const char *text;
    } cases[] = {
        { 1, 1, "1 hour. (1 hours)" },
        { 1, 10000, "1 year 1 month 21 days 16 hours. (10000 hours)" },
        { 1, 0, "0 hours. (0 hours)" },
        { 2, 600, "10 hours. (10 hours)" },
        { 3, 1200, "10 hours. (10 hours)" },
        { 4, 36000, "10 hours. (10 hours)" },
        { 1, 17520 + 1440 + 48 + 2, "2 years 2 months 2 days 2 hours. (19010 hours)" },
        { 1, 8760 + 720 + 24 + 1, "1 year 1 month 1 day 1 hour. (9505 hours)" },
        { 5, 100, "Unknown" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(workTimeText(c.kind, c.value), QLatin1String(c.text)) << c.kind << " " << c.value;
    // workTimeLine puts a bold label before the text. With powerOnUnit 0 it reads Not supported.
    DiskInfo disk;
    disk.smartState = 1;
    disk.powerOnUnit = 1;
    disk.powerOnRaw = 10000;
    EXPECT_EQ(workTimeLine(disk), "<B>Work Time:</B> 1 year 1 month 21 days 16 hours. (10000 hours)");
    disk.powerOnUnit = 0;
    EXPECT_EQ(workTimeLine(disk), "<B>Work Time:</B> Not supported");
}

TEST(PageFormatting, PercentageColumnAndTypePictures)
{
    // In these cases the percentage follows three scales. Up to 100 the value shows as is; up to
    // 200 it is halved, so 150 → 75%; above that it is taken out of 253, so 201 → 79%. An advisory
    // attribute without the performance flag gets no percentage and the info picture.
    const struct {
        int value, advisory, performance;
        const char *text;
        const char *icon;
    } cases[] = {
        { 100, 0, 0, "100%", "attr_health.png" },
        { 97, 0, 1, "97%", "attr_h_p.png" },
        { 150, 1, 1, "75%", "attr_perf.png" },
        { 200, 0, 0, "100%", "attr_health.png" },
        { 253, 0, 0, "100%", "attr_health.png" },
        { 201, 0, 0, "79%", "attr_health.png" },
        { 100, 1, 0, "", "attr_info.png" },
    };
    for (const auto &c : cases) {
        SmartAttribute a;
        a.value = c.value;
        a.advisory = c.advisory;
        a.performance = c.performance;
        EXPECT_EQ(percentColumnText(a), QLatin1String(c.text)) << c.value;
        EXPECT_EQ(attributeTypeIcon(c.advisory, c.performance), QStringLiteral(":/new/prefix1/images/") + c.icon);
    }
    // rawValueText prints upper-case hex with no prefix and no padding.
    EXPECT_EQ(rawValueText(0x2A0017001FLL), "2A0017001F");
}

TEST(PageFormatting, DiskInfoRows)
{
    // An ataMajor of -1 reads N/A, and smartState 0 reads Disabled. The seven row names keep this
    // order in both calls.
    DiskInfo disk;
    disk.model = QStringLiteral("Model X");
    disk.sizeBytes = 1024;
    disk.ataMajor = -1;
    disk.smartState = 0;
    const QVector<InfoRow> rows = diskInfoRows(disk, english);
    QStringList names, values;
    for (const InfoRow &row : rows) {
        names << row.name;
        values << row.value;
    }
    EXPECT_EQ(names,
        QStringList({ "Disk Model", "Serial Number", "Firmware Version", "User Capacity", "ATA Version", "ATA Standard",
            "SMART Support" }));
    EXPECT_EQ(values[3], "1,024 bytes (1 KB)");
    EXPECT_EQ(values[4], "N/A");
    EXPECT_EQ(values[6], "Disabled");
    disk.smartState = 1;
    disk.ataMajor = 8;
    EXPECT_EQ(diskInfoRows(disk, english)[4].value, "8");
    EXPECT_EQ(diskInfoRows(disk, english)[6].value, "Enabled");

    VolumeInfo volume;
    volume.root = QStringLiteral("/srv");
    volume.label = QStringLiteral("data");
    volume.fileSystem = QStringLiteral("ext4");
    volume.serial = QStringLiteral("ABCD");
    // 1073741824 and 536870912 are 1 GB and 512 MB in binary units, so the volume line reads 512
    // MB free of 1 GB. The file system and serial share one child line.
    volume.totalBytes = 1073741824;
    volume.freeBytes = 536870912;
    disk.volumes << volume;
    const QVector<InfoRow> volumes = volumeRows(disk, english);
    ASSERT_EQ(volumes.size(), 1);
    EXPECT_EQ(volumes[0].name, "/srv (data) Free 512 MB of 1 GB");
    EXPECT_EQ(volumes[0].children, QStringList { "File system (ext4). Serial number (ABCD)." });
}

TEST(PageFormatting, StatusPanelLines)
{
    // Monitoring off gives the not-monitoring text, and a failed last exchange gives the
    // disconnected picture. Otherwise hostStatus 0 to 3 indexes the texts array below.
    HostRecord host;
    host.monitoring = false;
    EXPECT_EQ(computerStatusLine(host).text, "Status: Not Monitoring");
    host.monitoring = true;
    host.lastExchangeOk = false;
    EXPECT_EQ(computerStatusLine(host).iconPath, ":/new/prefix1/images/ws_disc_large.png");
    host.lastExchangeOk = true;
    const char *const texts[] = { "Status: No SMART supported disk", "Status: OK", "Status: WARNING", "Status: ALARM" };
    for (int status = 0; status < 4; ++status) {
        host.hostStatus = status;
        EXPECT_EQ(computerStatusLine(host).text, QLatin1String(texts[status]));
    }
    DiskInfo disk;
    disk.smartState = 1;
    disk.healthStatus = 3;
    // The disk health line starts with a bold tag. With monitoring off it reads Not Monitoring,
    // and with smartState 0 it reads SMART not supported.
    EXPECT_EQ(diskHealthLine(disk, true).text, "<B>Health Status: ALARM");
    EXPECT_EQ(diskHealthLine(disk, true).iconPath, ":/new/prefix1/images/l_Drive_Al.png");
    EXPECT_EQ(diskHealthLine(disk, false).text, "<B>Not Monitoring");
    disk.smartState = 0;
    EXPECT_EQ(diskHealthLine(disk, true).text, "<B>SMART not supported");
    disk.temperaturePresent = true;
    disk.temperature = 68;
    // 68 reads 154 F, because 68 × 9 / 5 + 32 = 154.4 and the fraction is dropped. A missing
    // temperature picks the not-supported picture, and no monitoring picks the not-monitored one.
    EXPECT_EQ(thermometer(disk, true, false).text, "68 C");
    EXPECT_EQ(thermometer(disk, true, true).text, "154 F");
    EXPECT_EQ(thermometer(disk, true, true).iconPath, ":/new/prefix1/images/term_empty_F.png");
    disk.temperaturePresent = false;
    EXPECT_EQ(thermometer(disk, true, false).iconPath, ":/new/prefix1/images/term_not_sup.png");
    EXPECT_EQ(thermometer(disk, false, false).iconPath, ":/new/prefix1/images/term_not_mon.png");
}

TEST(PageFormatting, HealthUsedSpaceAndStatusBars)
{
    // The health bar is 249 pixels at 100, and widths round down: 40 × 249 / 100 = 99.6 gives 99.
    // Values above 100 are not drawn, and the second argument picks the colours.
    EXPECT_EQ(healthBar(100, 1).barWidth, 249);
    EXPECT_EQ(healthBar(0, 1).barWidth, 0);
    EXPECT_EQ(healthBar(40, 2).barWidth, 99);
    EXPECT_EQ(healthBar(40, 2).colours.light, Qt::yellow);
    EXPECT_EQ(healthBar(40, 3).colours.dark, Qt::darkRed);
    EXPECT_EQ(healthBar(40, 3).text, "40%");
    EXPECT_FALSE(healthBar(101, 1).drawn);

    // Used space is scaled over the total to the width, so 50 of 100 on 200 gives 100. A total of
    // 0 still draws 1 pixel. The fill levels 50, 85 and 95 each check a colour field.
    EXPECT_EQ(usedSpaceBar(0, 0, 200).barWidth, 1);
    EXPECT_EQ(usedSpaceBar(100, 50, 200).barWidth, 100);
    EXPECT_EQ(usedSpaceBar(100, 50, 200).colours.base, 0x4596f8u);
    EXPECT_EQ(usedSpaceBar(100, 85, 200).colours.tint, 0xfefde2u);
    EXPECT_EQ(usedSpaceBar(100, 95, 200).colours.base, 0xf55538u);
    EXPECT_EQ(usedSpaceBar(100, 100, 200).barWidth, 200);

    EXPECT_FALSE(statusBar(100, 0, 1, 0, 200).drawn); // information attribute
    // A threshold of 36 lands at 72 on a 200-pixel bar (36 × 2). The healthy bar also has a red
    // marker at 10. At 30 the bar turns yellow and keeps only the threshold marker, in red. At 3
    // it is red, 6 pixels wide and has no markers.
    const StatusBar healthy = statusBar(100, 36, 0, 0, 200);
    EXPECT_EQ(healthy.barWidth, 199);
    EXPECT_EQ(healthy.colours.light, Qt::green);
    ASSERT_EQ(healthy.markers.size(), 2);
    EXPECT_EQ(healthy.markers[0].first, 10);
    EXPECT_EQ(healthy.markers[0].second, Qt::red);
    EXPECT_EQ(healthy.markers[1].first, 72);
    const StatusBar failing = statusBar(30, 36, 0, 0, 200);
    EXPECT_EQ(failing.colours.light, Qt::yellow);
    ASSERT_EQ(failing.markers.size(), 1);
    EXPECT_EQ(failing.markers[0].first, 72);
    EXPECT_EQ(failing.markers[0].second, Qt::red);
    const StatusBar dead = statusBar(3, 36, 0, 0, 200);
    EXPECT_EQ(dead.colours.light, Qt::red);
    EXPECT_EQ(dead.barWidth, 6);
    EXPECT_TRUE(dead.markers.isEmpty());
    // A value of 1 gives 3 pixels rather than 2.
    EXPECT_EQ(statusBar(1, 36, 0, 0, 200).barWidth, 3);
    EXPECT_EQ(statusBar(100, 5, 0, 0, 200).markers[1].first, 20); // threshold 10 or less: at 10 %
}

TEST(GraphPeriod, EveryViewMode)
{
    // A fixed "now" in mid-afternoon keeps the periods exact. Each period ends at the next
    // boundary, so Last 7 Days runs from six midnights back to the next midnight with today
    // included, and Last 30 Days spans 30 whole days in the same way.
    const QDateTime now(QDate(2026, 3, 15), QTime(14, 37, 22));
    const QDateTime midnight(QDate(2026, 3, 15), QTime(0, 0));
    const struct {
        int mode;
        QDateTime start, end;
    } cases[] = {
        { ViewCurrentHour, QDateTime(QDate(2026, 3, 15), QTime(14, 0)), QDateTime(QDate(2026, 3, 15), QTime(15, 0)) },
        { ViewToday, midnight, QDateTime(QDate(2026, 3, 16), QTime(0, 0)) },
        { ViewYesterday, QDateTime(QDate(2026, 3, 14), QTime(0, 0)), midnight },
        { ViewLast7Days, QDateTime(QDate(2026, 3, 9), QTime(0, 0)), QDateTime(QDate(2026, 3, 16), QTime(0, 0)) },
        { ViewLast30Days, QDateTime(QDate(2026, 2, 14), QTime(0, 0)), QDateTime(QDate(2026, 3, 16), QTime(0, 0)) },
    };
    for (const auto &c : cases) {
        const GraphPeriod p = graphPeriod(c.mode, now);
        EXPECT_EQ(p.start, c.start) << c.mode;
        EXPECT_EQ(p.end, c.end) << c.mode;
    }
    const QDateTime from(QDate(2026, 1, 2), QTime(3, 4, 5));
    const QDateTime to(QDate(2026, 1, 9), QTime(6, 7, 8));
    // ViewRange ignores now and returns the given bounds as they are.
    EXPECT_EQ(graphPeriod(ViewRange, now, from, to).start, from);
    EXPECT_EQ(graphPeriod(ViewRange, now, from, to).end, to);

    // Today draws the current-time line, while Yesterday and a custom range do not.
    EXPECT_FALSE(showsCurrentTimeLine(ViewYesterday));
    EXPECT_FALSE(showsCurrentTimeLine(ViewRange));
    EXPECT_TRUE(showsCurrentTimeLine(ViewToday));
    // A range must span at least a whole second. Equal bounds and 500 ms are refused, and 1 second
    // is accepted.
    EXPECT_FALSE(rangeUpdateAllowed(from, from));
    EXPECT_FALSE(rangeUpdateAllowed(from, from.addMSecs(500)));
    EXPECT_TRUE(rangeUpdateAllowed(from, from.addSecs(1)));
}

TEST(GraphPeriod, ScaleLabelsInCelsiusAndFahrenheit)
{
    QList<int> celsius, fahrenheit;
    // Step n is n × 10 °C, which in Fahrenheit is n × 18 + 32: from 50 at step 1 to 212 at step
    // 10.
    for (int step = 1; step <= 10; ++step) {
        celsius << temperatureStepLabel(step, false);
        fahrenheit << temperatureStepLabel(step, true);
    }
    EXPECT_EQ(celsius, QList<int>({ 10, 20, 30, 40, 50, 60, 70, 80, 90, 100 }));
    EXPECT_EQ(fahrenheit, QList<int>({ 50, 68, 86, 104, 122, 140, 158, 176, 194, 212 }));
}
