// The metrics page's text: escaped labels, families in one piece, and only what the drive list knows.
#include "service/metrics/metrics_page.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

DriveRecord readDrive()
{
    DriveRecord drive;
    drive.path = QStringLiteral("/dev/sda");
    drive.model = QStringLiteral("Odd \"Model\" \\ line\nbreak");
    drive.serial = QStringLiteral("S1");
    drive.firmware = QStringLiteral("F1");
    drive.smartState = 1;
    drive.healthStatus = HealthWarning;
    drive.healthPercent = 80;
    drive.temperaturePresent = true;
    drive.temperature = 41;
    drive.powerOnUnit = 1;
    drive.powerOnRaw = 2;
    drive.asleep = true;
    AttributeRecord attribute;
    attribute.id = 197;
    attribute.raw = 3;
    drive.attributes.append(attribute);
    return drive;
}

} // namespace

TEST(MetricsPage, LabelsAreEscapedAndFamiliesStayWhole)
{
    DriveRecord never;
    never.path = QStringLiteral("/dev/sdb");
    const QByteArray page = metricsPage({ readDrive(), never }, { ScanState { true } }, HealthWarning);
    EXPECT_TRUE(page.contains("model=\"Odd \\\"Model\\\" \\\\ line\\nbreak\""));
    EXPECT_TRUE(page.contains("tarnwatch_drive_status{device=\"/dev/sda\"} 2\n"));
    EXPECT_TRUE(page.contains("tarnwatch_drive_status{device=\"/dev/sdb\"} 0\n"));
    EXPECT_TRUE(page.contains("tarnwatch_drive_temperature_celsius{device=\"/dev/sda\"} 41\n"));
    EXPECT_FALSE(page.contains("tarnwatch_drive_temperature_celsius{device=\"/dev/sdb\"}"));
    EXPECT_TRUE(page.contains("tarnwatch_drive_power_on_seconds{device=\"/dev/sda\"} 7200\n"));
    EXPECT_TRUE(page.contains("tarnwatch_drive_asleep{device=\"/dev/sda\"} 1\n"));
    EXPECT_TRUE(page.contains("tarnwatch_drive_scan_running{device=\"/dev/sda\"} 1\n"));
    EXPECT_TRUE(page.contains("tarnwatch_drive_scan_running{device=\"/dev/sdb\"} 0\n"));
    EXPECT_TRUE(page.contains(
        "tarnwatch_drive_attribute_raw{device=\"/dev/sda\",id=\"197\",name=\"Current pending sector count\""));
    EXPECT_TRUE(page.contains("tarnwatch_overall_status 2\n"));

    // Every sample follows its own family's TYPE line, and no family appears twice.
    QSet<QByteArray> seen;
    QByteArray current;
    for (const QByteArray &line : page.split('\n')) {
        if (line.startsWith("# TYPE ")) {
            current = line.split(' ').at(2);
            EXPECT_FALSE(seen.contains(current)) << current.constData();
            seen.insert(current);
        } else if (!line.isEmpty() && !line.startsWith('#')) {
            const int end = line.indexOf(line.contains('{') ? '{' : ' ');
            EXPECT_EQ(line.left(end), current) << line.constData();
        }
    }
}
