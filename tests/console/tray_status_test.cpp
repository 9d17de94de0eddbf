// The status evaluation, its tooltip and balloon text, the tray picture and the Fahrenheit
// conversion, as tables.
#include "console/ui/tray_status.h"

#include <gtest/gtest.h>

namespace {

// One disk's temperature, health percent and attribute count.
struct DiskSpec {
    int temperature; // -1: no temperature
    int health;
    int attributes;
};

// Host statuses in the cases are 1 for OK, 2 for WARNING and 3 for ALARM, going by the expected
// results.
struct HostSpec {
    QString address; // empty: a host by name without an address yet
    int hostStatus;
    bool lastExchangeOk;
    bool monitoring;
    bool popupNotify;
    // The client state the reader returns for this host.
    ClientState client;
    std::vector<DiskSpec> disks;
};

// The defaults are show mode 2, Celsius, and tray host and tray disk both 0.
struct PrefsSpec {
    int showTemp = 2;
    bool fahrenheit = false;
    int trayHost = 0;
    int trayDevice = 0;
};

// The expected tray status, tray temperature (-1 for no read-out), tooltip, and balloon text
// (empty for no balloon).
struct EvaluationCase {
    const char *name;
    std::vector<HostSpec> hosts;
    PrefsSpec prefs;
    int status;
    int temperature;
    QString toolTip;
    QString popup;
};

// The case's name stands for it in test listings, instead of a dump of its bytes.
void PrintTo(const EvaluationCase &evaluationCase, std::ostream *out)
{
    *out << evaluationCase.name;
}

// Every host is named fileserver, and the name appears in texts only when the host has no address.
std::vector<HostRecord> buildHosts(const std::vector<HostSpec> &specs)
{
    std::vector<HostRecord> hosts;
    for (const HostSpec &hostCase : specs) {
        HostRecord host;
        host.kind = hostCase.address.isEmpty() ? HostByName : HostByAddress;
        host.hostName = QStringLiteral("fileserver");
        if (!hostCase.address.isEmpty())
            host.address = QHostAddress(hostCase.address);
        host.hostStatus = hostCase.hostStatus;
        host.lastExchangeOk = hostCase.lastExchangeOk;
        host.monitoring = hostCase.monitoring;
        host.popupNotify = hostCase.popupNotify;
        for (const DiskSpec &d : hostCase.disks) {
            DiskInfo disk;
            disk.temperaturePresent = d.temperature >= 0;
            // A missing temperature is stored as 0 with the present flag cleared, so only the flag
            // tells it apart from 0 °C.
            disk.temperature = qMax(0, d.temperature);
            disk.healthPercent = d.health;
            disk.attributeCount = d.attributes;
            host.disks.append(disk);
        }
        hosts.push_back(std::move(host));
    }
    return hosts;
}

// In these cases a refused client makes a failed exchange an alarm, while cancelled and busyFailed
// keep a failed exchange from raising the status.
const ClientState idle { false, 0 };
const ClientState refused { false, 3 };
const ClientState cancelled { false, 10 };
const ClientState busyFailed { true, 0 };

// A monitored host with status 1, a successful last exchange and popups on, holding one 35 °C disk
// unless told otherwise.
HostSpec okHost(const QString &address, std::vector<DiskSpec> disks = { { 35, 100, 20 } })
{
    return { address, 1, true, true, true, idle, std::move(disks) };
}

std::vector<DiskSpec> manyDisks(int count)
{
    // Each of these disks renders as "HD0 40°C 98%", 12 characters.
    return std::vector<DiskSpec>(count, DiskSpec { 40, 98, 20 });
}

class StatusEvaluation : public ::testing::TestWithParam<EvaluationCase> { };

TEST_P(StatusEvaluation, GivesTrayStateTooltipAndBalloon)
{
    const EvaluationCase &c = GetParam();
    const std::vector<HostRecord> hosts = buildHosts(c.hosts);
    ConsolePreferences prefs;
    prefs.show_temp = c.prefs.showTemp;
    // Fahrenheit sets temp_celsius to 1, taking the field as it stands.
    prefs.temp_celsius = c.prefs.fahrenheit ? 1 : 0;
    prefs.id_host_tray = c.prefs.trayHost;
    prefs.id_device_tray = c.prefs.trayDevice;
    // The reader finds a host's spec from the host's offset in hosts. This works only if
    // evaluateTrayState passes references into that same vector, not copies.
    const auto reader = [&](const HostRecord &host) { return c.hosts[&host - hosts.data()].client; };
    const TrayState state = evaluateTrayState(hosts, prefs, reader);
    EXPECT_EQ(state.trayStatus, c.status);
    EXPECT_EQ(state.trayTemperature, c.temperature);
    EXPECT_EQ(state.trayToolTip, c.toolTip);
    EXPECT_EQ(state.popupText, c.popup);
}

// The tooltip used when no disk summary is shown.
const QString ok = QStringLiteral("Everything is OK");

// With one host, the tooltip lists disks that have temperatures, skipping the rest but keeping
// their numbers (HD0, HD2). Five lines of 12 characters plus 4 newlines make 64 and are shown; six
// make 77 and give way to the status text. In Fahrenheit, 35 becomes 95 and 38 becomes 100. The
// tray read-out needs show mode 3 and is dropped when another host raises the status. A
// disconnected host shows a balloon even with popups off.
INSTANTIATE_TEST_SUITE_P(Table, StatusEvaluation,
    ::testing::Values(EvaluationCase { "NoHosts", {}, {}, 1, -1, ok, "" },
        EvaluationCase { "OneHostThreeDisksListsThem",
            { okHost("10.0.0.5", { { 35, 100, 20 }, { 41, 100, 20 }, { 38, 100, 20 } }) }, {}, 1, -1,
            "HD0 35°C 100%\nHD1 41°C 100%\nHD2 38°C 100%", "" },
        EvaluationCase { "OneHostSummaryInFahrenheit",
            { okHost("10.0.0.5", { { 35, 100, 20 }, { -1, 0, 0 }, { 38, 97, 20 } }) }, { 2, true }, 1, -1,
            "HD0 95°F 100%\nHD2 100°F 97%", "" },
        EvaluationCase {
            "SummaryOver64CharactersKeepsStatusText", { okHost("10.0.0.5", manyDisks(6)) }, {}, 1, -1, ok, "" },
        EvaluationCase { "SummaryOf64CharactersIsShown", { okHost("10.0.0.5", manyDisks(5)) }, {}, 1, -1,
            "HD0 40°C 98%\nHD1 40°C 98%\nHD2 40°C 98%\nHD3 40°C 98%\nHD4 40°C 98%", "" },
        EvaluationCase {
            "OneHostWithoutTemperaturesKeepsStatusText", { okHost("10.0.0.5", { { -1, 0, 0 } }) }, {}, 1, -1, ok, "" },
        EvaluationCase { "TwoHostsShowNoSummary", { okHost("10.0.0.5"), okHost("10.0.0.6") }, {}, 1, -1, ok, "" },
        EvaluationCase { "WarningWithoutPopupHasNoBalloon",
            { okHost("10.0.0.5"), { "10.0.0.6", 2, true, true, false, idle, {} } }, {}, 2, -1, "WARNING", "" },
        EvaluationCase { "WarningWithPopup", { okHost("10.0.0.5"), { "10.0.0.6", 2, true, true, true, idle, {} } }, {},
            2, -1, "WARNING", "Computer (10.0.0.6) WARNING" },
        EvaluationCase { "AlarmOutranksWarning",
            { { "10.0.0.5", 3, true, true, true, idle, {} }, { "10.0.0.6", 2, true, true, true, idle, {} } }, {}, 3, -1,
            "ALARM", "Computer (10.0.0.5) ALARM\nComputer (10.0.0.6) WARNING" },
        EvaluationCase { "FailedExchangeIsAlarm",
            { okHost("10.0.0.5"), { "10.0.0.7", 0, false, true, false, refused, {} } }, {}, 3, -1, "ALARM",
            "Computer (10.0.0.7) Disconnected" },
        EvaluationCase { "FailedHostWithoutAddressNamedByName",
            { { "", 0, false, true, false, refused, {} }, okHost("10.0.0.5") }, {}, 3, -1, "ALARM",
            "Computer (fileserver) Disconnected" },
        EvaluationCase { "CancelledExchangeDoesNotRaise",
            { okHost("10.0.0.5"), { "10.0.0.7", 0, false, true, false, cancelled, {} } }, {}, 1, -1, ok, "" },
        EvaluationCase { "RunningExchangeDoesNotRaise",
            { okHost("10.0.0.5"), { "10.0.0.7", 0, false, true, false, busyFailed, {} } }, {}, 1, -1, ok, "" },
        EvaluationCase { "UnmonitoredHostIsIgnored",
            { okHost("10.0.0.5"), { "10.0.0.7", 3, false, false, true, refused, {} } }, {}, 1, -1, ok, "" },
        EvaluationCase { "TrayTemperatureOfTrayDisk",
            { okHost("10.0.0.5"), okHost("10.0.0.6", { { 33, 100, 20 }, { 47, 100, 20 } }) }, { 3, false, 1, 1 }, 1, 47,
            ok, "" },
        EvaluationCase { "TrayTemperatureInFahrenheit", { okHost("10.0.0.5", { { 47, 100, 20 } }) }, { 3, true, 0, 0 },
            1, 116, "HD0 116°F 100%", "" },
        EvaluationCase { "NoReadOutOutsideTemperatureMode", { okHost("10.0.0.5", { { 47, 100, 20 } }) },
            { 2, false, 0, 0 }, 1, -1, "HD0 47°C 100%", "" },
        EvaluationCase { "NoReadOutForDiskOutsideList", { okHost("10.0.0.5"), okHost("10.0.0.6") }, { 3, false, 0, 1 },
            1, -1, ok, "" },
        EvaluationCase { "NoReadOutForDiskWithoutTemperature",
            { okHost("10.0.0.5", { { -1, 0, 0 } }), okHost("10.0.0.6") }, { 3, false, 0, 0 }, 1, -1, ok, "" },
        EvaluationCase { "OtherHostInWarningRemovesReadOut",
            { okHost("10.0.0.5", { { 47, 100, 20 } }), { "10.0.0.6", 2, true, true, false, idle, {} } },
            { 3, false, 0, 0 }, 2, -1, "WARNING", "" },
        EvaluationCase { "TrayHostInWarningKeepsReadOut",
            { { "10.0.0.5", 2, true, true, false, idle, { { 58, 90, 20 } } }, okHost("10.0.0.6") }, { 3, false, 0, 0 },
            2, 58, "WARNING", "" },
        EvaluationCase { "DisconnectedOtherHostRemovesReadOut",
            { okHost("10.0.0.5", { { 47, 100, 20 } }), { "10.0.0.7", 0, false, true, false, refused, {} } },
            { 3, false, 0, 0 }, 3, -1, "ALARM", "Computer (10.0.0.7) Disconnected" }),
    [](const ::testing::TestParamInfo<EvaluationCase> &info) { return std::string(info.param.name); });

TEST(TemperatureUnit, FahrenheitInWholeNumbersTruncatingTowardsZero)
{
    const struct {
        int celsius;
        int fahrenheit;
    } cases[] = { { 0, 32 }, { 37, 98 }, { 38, 100 }, { 100, 212 }, { -40, -40 }, { -1, 31 }, { -17, 2 }, { -18, 0 },
        { 68, 154 } };
    for (const auto &c : cases) {
        EXPECT_EQ(temperatureInUnit(c.celsius, true), c.fahrenheit) << c.celsius;
        EXPECT_EQ(temperatureInUnit(c.celsius, false), c.celsius) << c.celsius;
    }
}

TEST(TrayPicture, ByStatusAndWhetherAnyDiskHasAttributes)
{
    // For status 1 the picture depends on whether any disk has attributes; statuses 2 and 3 are
    // checked with one flag each.
    EXPECT_EQ(trayPixmapPath(1, true), ":/new/prefix1/images/secure_apply.png");
    EXPECT_EQ(trayPixmapPath(1, false), ":/new/prefix1/images/secure_help.png");
    EXPECT_EQ(trayPixmapPath(2, false), ":/new/prefix1/images/secure_at.png");
    EXPECT_EQ(trayPixmapPath(3, true), ":/new/prefix1/images/secure_red.png");

    std::vector<HostRecord> hosts = buildHosts({ okHost("10.0.0.5", { { 30, 100, 0 } }), okHost("10.0.0.6", {}) });
    // Host 0's only disk has 0 attributes and host 1 has no disks, so none qualifies; one
    // attribute on one disk is enough.
    EXPECT_FALSE(anyDiskWithAttributes(hosts));
    hosts[0].disks[0].attributeCount = 1;
    EXPECT_TRUE(anyDiskWithAttributes(hosts));

    ConsolePreferences prefs;
    // Default preferences map statuses 1, 2 and 3 to colour indexes 4, 12 and 2, which
    // colourOfIndex turns into green, yellow and red.
    EXPECT_EQ(trayColourIndex(1, prefs), 4);
    EXPECT_EQ(trayColourIndex(2, prefs), 12);
    EXPECT_EQ(trayColourIndex(3, prefs), 2);
}

} // namespace
