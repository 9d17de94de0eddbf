// Fuzzes the reading of the service's ini lines: settings, drive schedules and scan states, both
// as clear text and as the scrambled lines of the file. What was read must be written back in a
// form that reads back the same, or settings would drift at every restart.
#include "common/scramble.h"
#include "fuzz_check.h"
#include "service/config/drive_lines.h"
#include "service/config/settings_lines.h"
#include "service/disk/drive_record.h"
#include "service/settings/service_settings.h"

#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace {

constexpr int DriveCount = 3;

void applyLine(const QString &line, ServiceSettings &settings, QVector<DriveRecord> &drives)
{
    applySettingsLine(line, settings);
    applyDriveLine(line, drives);
    applyScanLine(line, drives);
}

QStringList writtenLines(const ServiceSettings &settings, const QVector<DriveRecord> &drives)
{
    QStringList lines = formatSettingsLines(settings);
    for (int i = 0; i < drives.size(); ++i)
        lines << formatDriveLine(i, drives.at(i)) << formatScanLine(i, drives.at(i));
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Drive lines carry local times; a fixed zone keeps every run's verdicts the same.
    qputenv("TZ", "UTC");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    ServiceSettings settings;
    QVector<DriveRecord> drives(DriveCount);
    // The file's reader drops CR and LF from each line and unscrambles it; the clear line is
    // applied too, so that the fuzzer reaches the line rules without forging scrambled text.
    // Unscrambled text ends at its first NUL, so a clear line is cut there as well.
    for (QString line : text.split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char('\r'));
        const int nul = line.indexOf(QChar(0));
        applyLine(nul < 0 ? line : line.left(nul), settings, drives);
        applyLine(unscrambleText(line), settings, drives);
    }

    const QStringList written = writtenLines(settings, drives);
    ServiceSettings rereadSettings;
    QVector<DriveRecord> rereadDrives(DriveCount);
    for (const QString &line : written) {
        // Through the file's own encoding, as the next start reads it.
        const QString decoded = unscrambleText(scrambleText(line));
        fuzzCheck(decoded == line, "an ini line survives scrambling", line);
        applyLine(decoded, rereadSettings, rereadDrives);
    }
    const QStringList rewritten = writtenLines(rereadSettings, rereadDrives);
    fuzzCheck(rewritten == written, "the ini lines read back as written",
        written.join(QLatin1Char('\n')) + QStringLiteral("\n  became\n  ") + rewritten.join(QLatin1Char('\n')));
    return 0;
}
