// The period controls of the temperature graph.
#include "console/ui/temp_stat_panel.h"

#include "console/core/graph_period.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

temp_stat_panel::temp_stat_panel(QWidget *parent)
    : QWidget(parent)
{
    auto *group = new QGroupBox(QStringLiteral("Period"), this);
    m_view = new QRadioButton(QStringLiteral("View:"), group);
    m_list = new QComboBox(group);
    m_list->addItems({ QStringLiteral("Current hour"), QStringLiteral("Today"), QStringLiteral("Yesterday"),
        QStringLiteral("Last 7 days"), QStringLiteral("Last 30 days") });
    m_range = new QRadioButton(QStringLiteral("Range Date/Time"), group);
    const QDateTime now = QDateTime::currentDateTime();
    // The range defaults to the last 24 hours, from one day before now up to now.
    m_from = new QDateTimeEdit(now.addDays(-1), group);
    m_to = new QDateTimeEdit(now, group);
    for (QDateTimeEdit *edit : { m_from, m_to }) {
        edit->setDisplayFormat(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
        edit->setCalendarPopup(true);
    }
    m_update = new QPushButton(QStringLiteral("Update"), group);
    auto *grid = new QGridLayout(group);
    grid->addWidget(m_view, 0, 0);
    grid->addWidget(m_list, 0, 1);
    grid->addWidget(m_range, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("From"), group), 0, 3);
    grid->addWidget(m_from, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("To"), group), 0, 5);
    grid->addWidget(m_to, 0, 6);
    grid->addWidget(m_update, 0, 7);
    // The empty stretch column after the controls keeps them packed to the left.
    grid->setColumnStretch(8, 1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(group);
    // View is checked before the signals are connected, so construction emits nothing.
    // updateControls at the end sets the initial enabled states.
    m_view->setChecked(true);

    // The two radio buttons are exclusive, so checking Range unchecks View and this one connection
    // covers both directions.
    connect(m_view, &QRadioButton::toggled, this, [this](bool) {
        updateControls();
        emit dtTmChanged();
    });
    // Picking a list entry switches back to View mode before the graph is told to redraw.
    connect(m_list, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) {
        m_view->setChecked(true);
        emit dtTmChanged();
    });
    // Editing a date only re-checks Update's enabled state and emits nothing. The graph takes the
    // new range when Update is pressed.
    connect(m_from, &QDateTimeEdit::dateTimeChanged, this, &temp_stat_panel::updateControls);
    connect(m_to, &QDateTimeEdit::dateTimeChanged, this, &temp_stat_panel::updateControls);
    connect(m_update, &QPushButton::clicked, this, &temp_stat_panel::needLoadRange);
    updateControls();
}

int temp_stat_panel::viewMode() const
{
    // Range mode returns ViewRange; otherwise it returns the list index, 0 to 4 in the order the
    // items were added.
    return m_range->isChecked() ? ViewRange : m_list->currentIndex();
}

QDateTime temp_stat_panel::from() const
{
    return m_from->dateTime();
}

QDateTime temp_stat_panel::to() const
{
    return m_to->dateTime();
}

void temp_stat_panel::updateControls()
{
    const bool range = m_range->isChecked();
    m_list->setEnabled(!range);
    m_from->setEnabled(range);
    m_to->setEnabled(range);
    // Update is enabled only in range mode and only when rangeUpdateAllowed accepts the From/To
    // pair.
    m_update->setEnabled(range && rangeUpdateAllowed(from(), to()));
}

void temp_stat_panel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The background image is loaded on every paint and stretched over the whole panel.
    painter.drawPixmap(rect(), QPixmap(QStringLiteral(":/new/prefix1/images/fon_GraphSets.png")));
}
