// The details of one block of the scan map: its sectors, condition and bad ranges.
#pragma once

#include <QDialog>

class ScanMapModel;
class QLabel;
class QListWidget;

class show_block : public QDialog {
    Q_OBJECT
public:
    show_block(const ScanMapModel &model, qint64 block, QWidget *parent = nullptr);

    QString blockText() const;
    QString sectorsText() const;
    QString conditionText() const;
    QStringList badSectorLines() const;

private:
    QLabel *m_block;
    QLabel *m_sectors;
    QLabel *m_condition;
    QListWidget *m_bad;
};
