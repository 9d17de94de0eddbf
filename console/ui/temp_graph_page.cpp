// The "Temperature Graph" page.
#include "console/ui/temp_graph_page.h"

#include "console/core/host_record.h"
#include "console/core/smart_tcp_timer.h"
#include "console/ui/graph_widget.h"
#include "console/ui/temp_stat_panel.h"

#include <QVBoxLayout>

TempGraphPage::TempGraphPage(QWidget *parent)
    : QWidget(parent)
    , m_graph(new graph_widget(this))
    , m_panel(new temp_stat_panel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_graph, 1);
    layout->addWidget(m_panel);
    // Changing the period redraws from the panel's current settings, and Update asks the host for
    // stored temperatures.
    connect(m_panel, &temp_stat_panel::dtTmChanged, this, &TempGraphPage::changeLevelGraph);
    connect(m_panel, &temp_stat_panel::needLoadRange, this, &TempGraphPage::loadRange);
}

void TempGraphPage::showSelection(int host, int disk, bool fahrenheit)
{
    // The unit and selection are set before changeLevelGraph, so the panel's period applies to the
    // new host and disk.
    m_graph->setFahrenheit(fahrenheit);
    m_graph->setSelection(host, disk);
    changeLevelGraph();
}

void TempGraphPage::changeLevelGraph()
{
    m_graph->setViewMode(m_panel->viewMode(), m_panel->from(), m_panel->to());
}

void TempGraphPage::loadRange()
{
    // The current range is applied to the graph before the request is sent. Nothing is requested
    // when the host index is out of range or the host has no client.
    changeLevelGraph();
    const int host = m_graph->hostIndex;
    if (host < 0 || host >= static_cast<int>(hostTable.size()) || !hostTable[host].client)
        return;
    hostTable[host].client->getStatRange(m_panel->from(), m_panel->to());
}
