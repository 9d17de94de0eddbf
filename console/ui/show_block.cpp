// The details of one block of the scan map.
#include "console/ui/show_block.h"

#include "console/core/scan_map_geometry.h"

#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Every label is filled once, from the block number and the model. The sector range comes from the
// block geometry helpers, and the condition and bad ranges come from the model.
show_block::show_block(const ScanMapModel &model, qint64 block, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Block %1").arg(block));
    m_block = new QLabel(QStringLiteral("Block %1").arg(block), this);
    m_sectors = new QLabel(QStringLiteral("%1 - %2").arg(blockFirstSector(block)).arg(blockLastSector(block)), this);
    m_condition = new QLabel(model.conditionText(block), this);
    m_bad = new QListWidget(this);
    // Each bad range in the block becomes one line. A block with no bad ranges leaves the list
    // empty.
    for (const BadRange &range : model.rangesInBlock(block))
        m_bad->addItem(QStringLiteral("Bad Sectors between %1 - %2").arg(range.first).arg(range.last));
    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Block:"), m_block);
    form->addRow(QStringLiteral("Sectors:"), m_sectors);
    form->addRow(QStringLiteral("Condition:"), m_condition);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Bad Sectors"), this));
    layout->addWidget(m_bad);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

QString show_block::blockText() const
{
    return m_block->text();
}

QString show_block::sectorsText() const
{
    return m_sectors->text();
}

QString show_block::conditionText() const
{
    return m_condition->text();
}

// Reads the list back in display order, returning the same texts the constructor added.
QStringList show_block::badSectorLines() const
{
    QStringList lines;
    for (int i = 0; i < m_bad->count(); ++i)
        lines << m_bad->item(i)->text();
    return lines;
}
