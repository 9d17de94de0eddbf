// The "SMART Info" page.
#include "console/ui/smart_info_page.h"

#include "console/core/host_record.h"
#include "console/core/page_formatting.h"
#include "console/ui/status_line.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Matches the seven header labels below. The last column (Status) stretches, so the width loops
// stop before it.
const int columnCount = 7;

QTableWidgetItem *centred(const QString &text)
{
    // The table takes ownership of the item once setItem is called.
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

SmartInfoPage::SmartInfoPage(QWidget *parent)
    : QWidget(parent)
    , m_userWidths(columnCount, 0)
{
    m_table = new QTableWidget(0, columnCount, this);
    m_table->setHorizontalHeaderLabels({ QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Value"),
        QStringLiteral("Raw Value"), QStringLiteral("Worst"), QStringLiteral("Threshold"), QStringLiteral("Status") });
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(20);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Header resizes feed the user-width record, and selecting a row shows that attribute's
    // description.
    connect(m_table->horizontalHeader(), &QHeaderView::sectionResized, this, &SmartInfoPage::SMART_sectionResized);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &SmartInfoPage::showDescription);

    auto *legend = new QWidget(this);
    auto *legendLayout = new QGridLayout(legend);
    legendLayout->setContentsMargins(4, 2, 4, 2);
    // Each entry gives the advisory/performance pair passed to attributeTypeIcon. Each entry takes
    // two grid columns, picture and text, so the stretch lands on column 8.
    const struct {
        int advisory, performance;
        const char *text;
    } entries[] = { { 0, 0, "Health attribute." }, { 0, 1, "Health/Perfomance attribute." },
        { 1, 1, "Perfomance attribute." }, { 1, 0, "Information attribute." } };
    int column = 0;
    for (const auto &entry : entries) {
        auto *icon = new QLabel(legend);
        icon->setPixmap(QPixmap(attributeTypeIcon(entry.advisory, entry.performance)).scaled(24, 24));
        legendLayout->addWidget(icon, 0, column++);
        legendLayout->addWidget(new QLabel(QLatin1String(entry.text), legend), 0, column++);
    }
    legendLayout->setColumnStretch(column, 1);

    m_description = new QTextBrowser(this);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    auto *top = new QWidget(splitter);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(m_table, 1);
    topLayout->addWidget(legend);
    splitter->addWidget(top);
    splitter->addWidget(m_description);
    // The table side gets three parts of the height for each one the description gets.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
}

QString SmartInfoPage::descriptionHtml(const QString &iconPath, const QString &text)
{
    // The text is inserted as HTML without escaping. Both values are substituted in one arg call,
    // so a "%" sequence in the icon path is not replaced again.
    return QStringLiteral("<html><body style=\"font-family:'MS Shell Dlg 2'; font-size:8.25pt; "
                          "background-color:#e8fffc\"><table><tr><td><img src=\"%1\" width=\"24\" height=\"24\"></td>"
                          "<td>%2</td></tr></table></body></html>")
        .arg(iconPath, text.isEmpty() ? QStringLiteral("No Information") : text); // the catalogue's texts are HTML
}

void SmartInfoPage::showNothing()
{
    // Clears the rows together with the two lists indexed by row, keeping them the same length.
    m_table->setRowCount(0);
    m_descriptions.clear();
    m_icons.clear();
    m_description->clear();
}

void SmartInfoPage::showDisk(const DiskInfo &disk)
{
    // The selected row is remembered before the rebuild. setRowCount(0) then drops all old items
    // and cell widgets.
    const int selected = m_table->currentRow();
    m_table->setRowCount(0);
    m_table->setRowCount(disk.attributes.size());
    m_descriptions.clear();
    m_icons.clear();
    for (int row = 0; row < disk.attributes.size(); ++row) {
        const SmartAttribute &a = disk.attributes[row];
        const QString icon = attributeTypeIcon(a.advisory, a.performance);
        // m_icons and m_descriptions are kept parallel to the rows, so showDescription can index
        // them by row number.
        m_icons << icon;
        m_descriptions << a.description;
        m_table->setItem(row, 0, centred(QString::number(a.id)));
        auto *name = new QTableWidgetItem(QIcon(icon), a.name);
        name->setData(Qt::UserRole, icon);
        m_table->setItem(row, 1, name);
        m_table->setItem(row, 2, centred(QString::number(a.value)));
        m_table->setItem(row, 3, centred(rawValueText(a.raw)));
        m_table->setItem(row, 4, centred(QString::number(a.worst)));
        m_table->setItem(row, 5, centred(QString::number(a.threshold)));
        // The bar cell draws the percentage beside its bar; the item keeps it as data.
        auto *percent = new QTableWidgetItem;
        percent->setData(Qt::UserRole, percentColumnText(a));
        m_table->setItem(row, 6, percent);
        // The bar widget is placed over the percent item, and the table owns it.
        auto *bar = new statusLine;
        bar->setAttribute(a.value, a.threshold, a.advisory, a.performance);
        m_table->setCellWidget(row, 6, bar);
    }
    SMART_sectionAutoResize();
    // The selection is restored only if that row still exists. For example, row 5 of an earlier
    // disk is not restored when the new disk has 3 attributes; showDescription then clears or
    // refreshes the pane for the current row.
    if (selected >= 0 && selected < m_table->rowCount())
        m_table->selectRow(selected);
    else
        showDescription();
}

void SmartInfoPage::showDescription()
{
    const int row = m_table->currentRow();
    // Covers no selection (-1) as well as a row from an older list.
    if (row < 0 || row >= m_descriptions.size()) {
        m_description->clear();
        return;
    }
    m_description->setHtml(descriptionHtml(m_icons[row], m_descriptions[row]));
}

void SmartInfoPage::SMART_sectionResized(int column, int, int newWidth)
{
    // Resizes made by the page itself set m_applyingWidths, so only the user's drags are recorded.
    // For example, dragging Name to 180 px stores 180 in slot 1, and later refreshes restore it.
    if (m_applyingWidths || column < 0 || column >= columnCount)
        return;
    m_userWidths[column] = newWidth;
}

void SmartInfoPage::SMART_sectionAutoResize()
{
    // Columns the user never sized fit their contents; then the user's widths come back once
    // the table has laid itself out.
    m_applyingWidths = true;
    // Only columns the user never resized fit their contents. The stretched last column is
    // skipped.
    for (int column = 0; column < columnCount - 1; ++column) {
        if (m_userWidths[column] == 0)
            m_table->resizeColumnToContents(column);
    }
    m_applyingWidths = false;
    // A zero-delay shot runs after the pending layout events, so the restored widths are not
    // overwritten by the table's own layout pass.
    QTimer::singleShot(0, this, &SmartInfoPage::SMART_sectionTimerResize);
}

void SmartInfoPage::SMART_sectionTimerResize()
{
    // The flag stops these setColumnWidth calls from being recorded as user resizes.
    m_applyingWidths = true;
    for (int column = 0; column < columnCount - 1; ++column) {
        if (m_userWidths[column] > 0)
            m_table->setColumnWidth(column, m_userWidths[column]);
    }
    m_applyingWidths = false;
}
