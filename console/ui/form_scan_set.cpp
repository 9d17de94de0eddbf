// The scan controls of the "Scan Disk" page.
#include "console/ui/form_scan_set.h"

#include "console/core/host_record.h"
#include "console/core/scan_page_texts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QVBoxLayout>

// Builds four group boxes (block size, sector range with start and stop, current schedule, new
// schedule) and stacks them top to bottom. It then wires the buttons to the signals. The final
// showDisk(nullptr) starts the form with its buttons disabled and the range fields empty.
form_scan_set::form_scan_set(QWidget *parent)
    : QWidget(parent)
{
    auto *sizes = new QGroupBox(QStringLiteral("Check Block Size"), this);
    auto *sizesLayout = new QVBoxLayout(sizes);
    const char *const sizeTexts[] = { "512 bytes (1 sector)", "64 Kb (128 sectors)", "256 Kb (512 sectors)" };
    for (int i = 0; i < 3; ++i) {
        m_sizes[i] = new QRadioButton(QLatin1String(sizeTexts[i]), sizes);
        sizesLayout->addWidget(m_sizes[i]);
    }
    // Starts on 256 Kb; blockBytes also falls back to 262144 whenever neither of the first two
    // buttons is checked.
    m_sizes[2]->setChecked(true);

    auto *sectors = new QGroupBox(QStringLiteral("Sectors"), this);
    m_from = new QLineEdit(sectors);
    m_to = new QLineEdit(sectors);
    // Digits only, so no sign or spaces can be typed, but a field can still be left empty;
    // requestStart catches that through the failed number conversion.
    const QRegularExpression digits(QStringLiteral("[0-9]+"));
    for (QLineEdit *edit : { m_from, m_to })
        edit->setValidator(new QRegularExpressionValidator(digits, edit));
    m_start = new QPushButton(QStringLiteral("Start scan"), sectors);
    m_stop = new QPushButton(QStringLiteral("Stop scan"), sectors);
    m_error = new QLabel(sectors);
    m_error->setStyleSheet(QStringLiteral("color: #FF0000"));
    auto *sectorsLayout = new QGridLayout(sectors);
    sectorsLayout->addWidget(new QLabel(QStringLiteral("From"), sectors), 0, 0);
    sectorsLayout->addWidget(m_from, 0, 1);
    sectorsLayout->addWidget(new QLabel(QStringLiteral("To"), sectors), 1, 0);
    sectorsLayout->addWidget(m_to, 1, 1);
    sectorsLayout->addWidget(m_start, 2, 0);
    sectorsLayout->addWidget(m_stop, 2, 1);
    sectorsLayout->addWidget(m_error, 3, 0, 1, 2);

    auto *current = new QGroupBox(QStringLiteral("Current Schedule"), this);
    m_current = new QLabel(QStringLiteral("None"), current);
    auto *currentLayout = new QVBoxLayout(current);
    currentLayout->addWidget(m_current);

    auto *schedule = new QGroupBox(QStringLiteral("New Schedule"), this);
    m_period = new QComboBox(schedule);
    m_period->addItems(
        { QStringLiteral("None"), QStringLiteral("Once"), QStringLiteral("Daily"), QStringLiteral("Weekly") });
    m_day = new QComboBox(schedule);
    for (int day = 0; day < 7; ++day)
        m_day->addItem(weekdayName(day));
    m_date = new QDateEdit(QDate::currentDate(), schedule);
    m_date->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    m_date->setCalendarPopup(true);
    m_time = new QTimeEdit(QTime(3, 0), schedule);
    m_time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_set = new QPushButton(QStringLiteral("Set"), schedule);
    auto *scheduleLayout = new QGridLayout(schedule);
    scheduleLayout->addWidget(new QLabel(QStringLiteral("Period"), schedule), 0, 0);
    scheduleLayout->addWidget(m_period, 0, 1);
    scheduleLayout->addWidget(new QLabel(QStringLiteral("Day"), schedule), 1, 0);
    scheduleLayout->addWidget(m_day, 1, 1);
    scheduleLayout->addWidget(new QLabel(QStringLiteral("Date"), schedule), 2, 0);
    scheduleLayout->addWidget(m_date, 2, 1);
    scheduleLayout->addWidget(new QLabel(QStringLiteral("Time"), schedule), 3, 0);
    scheduleLayout->addWidget(m_time, 3, 1);
    scheduleLayout->addWidget(m_set, 4, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sizes);
    layout->addWidget(sectors);
    layout->addWidget(current);
    layout->addWidget(schedule);
    layout->addStretch(1);

    // Start goes through requestStart, which validates the range before emitting startScan; Stop
    // emits stopScan with no checks.
    connect(m_start, &QPushButton::clicked, this, &form_scan_set::requestStart);
    connect(m_stop, &QPushButton::clicked, this, &form_scan_set::stopScan);
    // The indices are read at click time: period 0 to 3 in the order None, Once, Daily, Weekly,
    // and weekday 0 to 6 as passed to weekdayName.
    connect(m_set, &QPushButton::clicked, this,
        [this] { emit setSchedule(m_period->currentIndex(), m_day->currentIndex(), m_date->date(), m_time->time()); });
    // m_lastSector is already -1, so this call leaves the range fields untouched (still empty) and
    // only disables Start, Stop and Set.
    showDisk(nullptr);
}

void form_scan_set::showDisk(const DiskInfo *disk)
{
    // Last sector number for 512-byte sectors, with integer division: 1,000,000 bytes gives 1953
    // sectors, so 1952. A null disk or one under 512 bytes gives -1.
    const qint64 last = disk && disk->sizeBytes >= 512 ? static_cast<qint64>(disk->sizeBytes / 512) - 1 : -1;
    // The range is reset only when the last sector changes, so showing the same disk again keeps
    // the user's edited From and To. Two disks of equal size also keep them.
    if (last != m_lastSector) {
        m_from->setText(last >= 0 ? QStringLiteral("0") : QString());
        m_to->setText(last >= 0 ? QString::number(last) : QString());
        m_lastSector = last;
    }
    m_current->setText(disk ? scheduleText(*disk) : QStringLiteral("None"));
    // Start, Stop and Set are enabled only while a disk is shown.
    for (QWidget *control : std::initializer_list<QWidget *> { m_start, m_stop, m_set })
        control->setEnabled(disk != nullptr);
    // Any message from an earlier start request is cleared on each refresh.
    m_error->clear();
}

int form_scan_set::blockBytes() const
{
    // Checked in order: the first button gives 512 and the second 65536. Any other state,
    // including none checked, gives 262144.
    return m_sizes[0]->isChecked() ? 512 : m_sizes[1]->isChecked() ? 65536 : 262144;
}

QString form_scan_set::currentScheduleText() const
{
    return m_current->text();
}

QString form_scan_set::errorText() const
{
    return m_error->text();
}

void form_scan_set::requestStart()
{
    bool fromOk = false, toOk = false;
    // toLongLong fails on empty text and on digit strings too large for qint64; either case takes
    // the first error below.
    const qint64 first = m_from->text().toLongLong(&fromOk);
    const qint64 last = m_to->text().toLongLong(&toOk);
    if (!fromOk || !toOk) {
        m_error->setText(QStringLiteral("Enter the first and the last sector."));
        return;
    }
    // First equal to last is accepted as a single-sector scan.
    if (first > last) {
        m_error->setText(QStringLiteral("The first sector lies after the last."));
        return;
    }
    // The upper bound is checked only when a disk size is known. For example, with m_lastSector
    // 1952 and To set to 2000, this shows "The disk ends at sector 1952."
    if (m_lastSector >= 0 && last > m_lastSector) {
        m_error->setText(QStringLiteral("The disk ends at sector %1.").arg(m_lastSector));
        return;
    }
    m_error->clear();
    // Both sector numbers are inclusive and already checked; the block size comes from the radio
    // buttons at this moment.
    emit startScan(blockBytes(), first, last);
}
