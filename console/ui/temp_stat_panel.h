// The period controls of the temperature graph: a list of views or an explicit date range.
#pragma once

#include <QDateTime>
#include <QWidget>

class QComboBox;
class QDateTimeEdit;
class QPushButton;
class QRadioButton;

class temp_stat_panel : public QWidget {
    Q_OBJECT
public:
    explicit temp_stat_panel(QWidget *parent = nullptr);

    // The list index (0 to 4), or 10 while "Range Date/Time" is chosen.
    int viewMode() const;
    QDateTime from() const;
    QDateTime to() const;

    QRadioButton *viewButton() const { return m_view; }
    QRadioButton *rangeButton() const { return m_range; }
    QComboBox *viewList() const { return m_list; }
    QDateTimeEdit *fromEdit() const { return m_from; }
    QDateTimeEdit *toEdit() const { return m_to; }
    QPushButton *updateButton() const { return m_update; }

signals:
    // The period changed (a list entry, or a switch between the list and the range).
    void dtTmChanged();
    // "Update": fetch the range From to To from the service.
    void needLoadRange();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateControls();

    QRadioButton *m_view;
    QRadioButton *m_range;
    QComboBox *m_list;
    QDateTimeEdit *m_from;
    QDateTimeEdit *m_to;
    QPushButton *m_update;
};
