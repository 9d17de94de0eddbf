// The "Temperature Graph" page: the graph over the period chosen in the panel below it.
#pragma once

#include <QWidget>

class graph_widget;
class temp_stat_panel;

class TempGraphPage : public QWidget {
    Q_OBJECT
public:
    explicit TempGraphPage(QWidget *parent = nullptr);

    graph_widget *graph() const { return m_graph; }
    temp_stat_panel *panel() const { return m_panel; }

    // The selected host and disk (-1 for none); refreshes the graph.
    void showSelection(int host, int disk, bool fahrenheit);

public slots:
    // The period changed in the panel: recompute and repaint.
    void changeLevelGraph();
    // "Update": ask the selected host's service for the temperatures From to To.
    void loadRange();

private:
    graph_widget *m_graph;
    temp_stat_panel *m_panel;
};
