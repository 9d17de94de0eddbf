// Times the temperature history query over five years of ten drives against reading the same file with cat.
#include "common/date_time12.h"
#include "service/alerts/temperature_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

constexpr int Drives = 10;
constexpr int Years = 5;
constexpr int IntervalSeconds = 180; // the default S.M.A.R.T. poll interval
constexpr int Rounds = 7;

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// One record per drive and health check, written in one go (appending record by record would take minutes).
QDateTime writeLog(const QString &path)
{
    const QDate firstDay(2019, 1, 1);
    const qint64 checks = qint64(firstDay.daysTo(firstDay.addYears(Years))) * 86400 / IntervalSeconds;
    QByteArray log;
    log.reserve(int(checks * Drives * TemperatureRecordSize));
    char record[TemperatureRecordSize];
    QDateTime last;
    for (qint64 check = 0; check < checks; ++check) {
        const qint64 seconds = check * IntervalSeconds;
        // Wall-clock fields only: the records carry no time zone.
        last = QDateTime(firstDay.addDays(seconds / 86400), QTime(0, 0).addSecs(int(seconds % 86400)), Qt::UTC);
        for (int drive = 0; drive < Drives; ++drive) {
            encodeTemperatureRecord(last, drive, 30 + int((check + drive * 7) % 25), record);
            log.append(record, TemperatureRecordSize);
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(log) != log.size())
        return {};
    return last;
}

// The best of several rounds in milliseconds: the file stays in the page cache throughout.
double bestOf(const std::function<void()> &work)
{
    double best = 1e18;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir directory;
    if (!directory.isValid())
        return 1;
    const QString serviceDirectory = directory.path() + QLatin1Char('/');
    const QString logPath = serviceDirectory + TemperatureLogName;
    const QDateTime last = writeLog(logPath);
    if (!last.isValid())
        return 1;
    const qint64 size = QFileInfo(logPath).size();
    out() << "log: " << size << " bytes, " << size / TemperatureRecordSize << " records (" << Drives << " drives, "
          << Years << " years, every " << IntervalSeconds << " s)\n";

    const QString catCommand = QStringLiteral("cat '%1' > /dev/null").arg(logPath);
    const QByteArray catLine = catCommand.toLocal8Bit();
    const double cat = bestOf([&] {
        if (std::system(catLine.constData()) != 0)
            std::abort();
    });
    out() << QStringLiteral("cat file > /dev/null            %1 ms\n").arg(cat, 8, 'f', 2);

    const QString lastText = formatDateTime12(last);
    struct Query {
        const char *what;
        QStringList fields;
    };
    const Query queries[] = {
        { "GSTATD whole range", { "GSTATD", "000101000000", "991231235959" } },
        { "GSTATD last 30 days", { "GSTATD", formatDateTime12(last.addDays(-30)), lastText } },
        { "GSTATR one day in year 2", { "GSTATR", "200615000000", "200615235959" } },
    };
    for (const Query &query : queries) {
        int length = 0;
        const double text = bestOf([&] {
            QString history;
            temperatureHistory(serviceDirectory, query.fields, history);
            length = history.size();
        });
        const double bytes = bestOf([&] {
            readTemperatureHistory(logPath, parseDateTime12(query.fields.at(1)), parseDateTime12(query.fields.at(2)));
        });
        // What merely creating a result of that size costs: fresh pages, written once.
        const double textFloor = bestOf([&] { QString(length, QLatin1Char('x')).squeeze(); });
        const double bytesFloor = bestOf([&] { QByteArray(length, 'x').squeeze(); });
        out() << QStringLiteral("%1 %2 records\n").arg(QString::fromLatin1(query.what), -31).arg(length / 8);
        out() << QStringLiteral("    text  %1 ms = %2x cat; result memory alone %3 ms, the rest %4x cat\n")
                     .arg(text, 8, 'f', 2)
                     .arg(text / cat, 0, 'f', 2)
                     .arg(textFloor, 0, 'f', 2)
                     .arg((text - textFloor) / cat, 0, 'f', 2);
        out() << QStringLiteral("    bytes %1 ms = %2x cat; result memory alone %3 ms, the rest %4x cat\n")
                     .arg(bytes, 8, 'f', 2)
                     .arg(bytes / cat, 0, 'f', 2)
                     .arg(bytesFloor, 0, 'f', 2)
                     .arg((bytes - bytesFloor) / cat, 0, 'f', 2);
    }
    out().flush();
    return 0;
}
