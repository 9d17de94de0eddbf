// The attribute table and the composition of its explanatory texts.
#include "common/smart_catalogue.h"

#include <algorithm>
#include <iterator>

namespace {

// One row of the catalogue. Rows live only in the static array below, and the lookups hand out
// pointers into it, so the strings they point to are literals that stay valid for the whole
// program.
struct CatalogueEntry {
    // Rows are kept in strictly ascending order of this field, with each identifier once, because
    // findEntry's binary search depends on both.
    int id;
    // Converted with fromLatin1. Names may repeat across identifiers: 13 and 201 both read "Soft
    // read error rate", and 194 and 231 both read "Temperature".
    const char *name;
    // Less or More makes smartAttributeDescription append a bold marker. Every row with an empty
    // explanation is Unstated, so such rows never carry a marker.
    RawValueTrend trend;
    // Empty for the attributes whose explanation is their name alone.
    const char *explanation;
};

// Short aliases keep the table rows compact. The lookup functions below compare against and return
// these same values.
constexpr RawValueTrend Unstated = RawValueTrend::Unstated;
constexpr RawValueTrend Less = RawValueTrend::Less;
constexpr RawValueTrend More = RawValueTrend::More;

// Sorted by identifier; looked up by binary search.
const CatalogueEntry Catalogue[] = {
    { 1, "Raw read error rate", Less,
        "Rate of hardware errors while reading data from the disk surface. A rising raw value can point to a damaged "
        "surface or worn read/write heads." },
    { 2, "Throughput performance", More,
        "Overall throughput of the drive. A falling value points to a developing mechanical or electronic problem." },
    { 3, "Spinup time", Less, "Average time the spindle needs to spin up from rest to its operating speed." },
    { 4, "Start/Stop count", Unstated, "Number of times the spindle was started and stopped." },
    { 5, "Reallocated sector count", Less,
        "Number of sectors the drive found unreliable and replaced with spare sectors. A growing count means the "
        "surface is degrading, and many reallocations mean the drive should be replaced." },
    { 6, "Read channel margin", Unstated, "Margin of the read channel while reading data." },
    { 7, "Seek error rate", Less,
        "Rate of errors while positioning the heads. A rising count points to a problem with the positioning mechanism "
        "or the servo information on the surface." },
    { 8, "Seek timer performance", Unstated,
        "Average performance of the head positioning. A falling value points to a mechanical problem." },
    { 9, "Power-on hours count", Unstated,
        "Time the drive has spent switched on. Depending on the manufacturer the raw value counts hours, minutes or "
        "seconds; the service measures which unit the drive uses." },
    { 10, "Spinup retry count", Less,
        "Number of repeated attempts to spin the disks up after a first attempt failed. A rising count points to a "
        "mechanical or power supply problem." },
    { 11, "Calibration retry count", Unstated, "Number of times a recalibration of the heads had to be repeated." },
    { 12, "Power cycle count", Unstated, "Number of complete power-on and power-off cycles of the drive." },
    { 13, "Soft read error rate", Less, "Number of read errors that the drive corrected without reporting them." },
    { 170, "Available Reserved Space", Unstated, "" },
    { 171, "Program Fail Count", Unstated, "" },
    { 172, "Erase Fail Count", Unstated, "" },
    { 184, "End to End Error Detection Count", Unstated, "" },
    { 187, "Uncorrectable Error Count", Unstated, "" },
    { 190, "Airflow Temperature/Temperature Difference from 100", Unstated,
        "Temperature of the air flowing through the drive, or on some models 100 minus the temperature in degrees "
        "Celsius." },
    { 191, "G-sense error rate", Unstated, "Number of errors caused by mechanical shock or vibration." },
    { 192, "Power-off retract count", Unstated,
        "Number of times the heads were retracted because the drive was switched off or lost power." },
    { 193, "Load/Unload cycle count", Unstated, "Number of times the heads moved to and from the landing zone." },
    { 194, "Temperature", Less,
        "Current internal temperature of the drive in degrees Celsius. Running hot shortens the life of a drive." },
    { 195, "Hardware ECC recovered", Unstated,
        "Number of errors corrected by the drive's error correction. The meaning of the raw value differs between "
        "manufacturers." },
    { 196, "Reallocation count", Less,
        "Number of attempts, successful or not, to move data from a bad sector to a spare one." },
    { 197, "Current pending sector count", Less,
        "Number of unstable sectors waiting to be remapped. A sector leaves the count when it is later read "
        "successfully or replaced on a write." },
    { 198, "Offline scan uncorrectable count", Less,
        "Number of sectors that could not be read or corrected during the drive's own offline surface scan." },
    { 199, "UDMA CRC error rate", Less,
        "Number of transfer errors on the interface detected by checksum. They usually point to a poor cable or "
        "connector rather than to the disk." },
    { 200, "Write error rate", Less, "Number of errors found while writing sectors." },
    { 201, "Soft read error rate", Less, "Number of off-track errors while reading." },
    { 202, "Data Address Mark errors", Unstated, "Number of errors reading data address marks." },
    { 203, "Run out cancel", Less, "Number of errors corrected on the fly by the error correction code." },
    { 204, "Soft ECC correction", Unstated, "Number of errors corrected by the drive's firmware error correction." },
    { 205, "Thermal asperity rate (TAR)", Unstated,
        "Number of errors caused by heat spikes when a head touches a raised spot of the surface." },
    { 206, "Flying height", Unstated, "Height of the heads above the disk surface." },
    { 207, "Spin high current", Unstated, "Amount of surge current needed to spin the disks up." },
    { 208, "Spin buzz", Unstated, "Number of buzz routines needed to free the spindle when spinning up." },
    { 209, "Offline seek performance", Unstated, "Seek performance measured during the drive's offline tests." },
    { 210, "Vibration during write", Unstated, "" },
    { 211, "Vibration during read", Unstated, "" },
    { 212, "Shock during write", Unstated, "" },
    { 220, "Disk shift", Less,
        "Distance the disks have shifted relative to the spindle, usually after a shock or from heat." },
    { 221, "G-sense error rate", Less, "Number of errors caused by external shock or vibration." },
    { 222, "Loaded hours", Unstated, "Time spent with the heads loaded over the disk surface." },
    { 223, "Load/unload retry count", Unstated,
        "Number of times loading the heads onto or off the surface had to be repeated." },
    { 224, "Load friction", Unstated, "Friction in the mechanics while the heads are loaded." },
    { 225, "Load/Unload cycle count", Unstated, "Total number of head load cycles." },
    { 226, "Load-in time", Unstated, "Total time the heads took to load onto the disk surface." },
    { 227, "Torque amplification count", Unstated, "Number of attempts to make up for a change of the platter speed." },
    { 228, "Power-off retract count", Unstated,
        "Number of emergency retractions of the heads because power was lost." },
    { 230, "GMR head amplitude", Unstated, "Amplitude of the repeated back-and-forth movement of the heads." },
    { 231, "Temperature", Unstated,
        "Temperature of the drive; on solid-state drives this identifier often reports the remaining life instead." },
    { 232, "Available Reserved Space", Unstated, "" },
    { 233, "Media Wearout Indicator", Unstated, "" },
    { 240, "Head flying hours", Unstated, "Time spent with the heads positioned over the surface." },
    { 241, "Host Writes", Unstated, "" },
    { 242, "Host Reads", Unstated, "" },
    { 250, "Read error retry rate", Less, "Number of errors while reading from the disk surface." },
};

// Each public lookup goes through this binary search, so an identifier reads as unknown in the
// same way everywhere. The result is a pointer into the static table, or nullptr when the
// identifier is absent.
const CatalogueEntry *findEntry(int id)
{
    const auto end = std::end(Catalogue);
    // lower_bound yields the first row whose id is not below the wanted one. For example, id 14
    // lands on the row for 170, the first identifier after 13.
    const auto it = std::lower_bound(
        std::begin(Catalogue), end, id, [](const CatalogueEntry &e, int wanted) { return e.id < wanted; });
    // The landed row must match exactly. In the example 170 differs from 14, so the result is
    // nullptr; an id above 250 lands on end and also gives nullptr.
    return it != end && it->id == id ? it : nullptr;
}

} // namespace

// An unknown identifier gets the fixed "Unknown attribute" text, never an empty string.
QString smartAttributeName(int id)
{
    const CatalogueEntry *entry = findEntry(id);
    return entry ? QString::fromLatin1(entry->name) : QStringLiteral("Unknown attribute");
}

// Builds the description in one of three shapes, which differ in their leading spaces as well as
// their content.
QString smartAttributeDescription(int id)
{
    const CatalogueEntry *entry = findEntry(id);
    // Unknown identifier: one space, then the placeholder, with no paragraph tags.
    if (!entry)
        return QStringLiteral(" Unknown attribute");
    // A row with an empty explanation gets two spaces and its name, with no paragraph and no
    // marker. For example, 170 gives "  Available Reserved Space".
    if (entry->explanation[0] == '\0')
        return QStringLiteral("  ") + QString::fromLatin1(entry->name);
    // Otherwise the explanation follows one space inside a paragraph. For example, 194 gives "
    // <p>Current internal temperature …</p>" and then the LESS marker.
    QString text = QStringLiteral(" <p>") + QString::fromLatin1(entry->explanation) + QStringLiteral("</p>");
    // The marker goes after the closing paragraph tag. Unstated rows end at the paragraph with
    // nothing appended.
    if (entry->trend == Less)
        text += QStringLiteral("<B>(Better RAW Value LESS)</B>");
    else if (entry->trend == More)
        text += QStringLiteral("<B>(Better RAW Value MORE)</B>");
    return text;
}

// Unknown identifiers report Unstated, the same as catalogued rows that state no direction, so
// this result alone cannot tell the two apart.
RawValueTrend smartAttributeTrend(int id)
{
    const CatalogueEntry *entry = findEntry(id);
    return entry ? entry->trend : Unstated;
}

// Copies the identifiers in table order, which is ascending. The count equals the table's row
// count.
QVector<int> cataloguedAttributeIds()
{
    QVector<int> ids;
    // Reserving the exact row count up front avoids any regrowth during the appends.
    ids.reserve(int(std::size(Catalogue)));
    for (const CatalogueEntry &entry : Catalogue)
        ids.append(entry.id);
    return ids;
}
