// Waiting on a main window in tests: until every host of the table has finished its exchange.
#pragma once

#include "console/core/host_record.h"
#include "console/core/smart_tcp_timer.h"
#include "console/ui/main_window.h"
#include "console/ui/main_window_form.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTreeWidget>

// True once every host has a tree item that no longer says "Connecting..." and whose client is
// idle; false when `timeoutMs` passes first.
inline bool waitForAllHosts(MainWindow &window, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        QTest::qWait(20);
        bool done = window.form()->treeWidget->topLevelItemCount() == static_cast<int>(hostTable.size());
        for (int host = 0; done && host < static_cast<int>(hostTable.size()); ++host) {
            QTreeWidgetItem *item = window.hostItem(host);
            done = item && !item->text(ColumnName).contains(QLatin1String("Connecting..."))
                && !hostTable[host].client->busy();
        }
        if (done)
            return true;
    }
    return false;
}
