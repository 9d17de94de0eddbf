// The small "Initializing ..." view shown over the main window while the hosts are first polled.
#pragma once

#include <QFrame>

class wait_view : public QFrame {
    Q_OBJECT
public:
    explicit wait_view(QWidget *parent);
    // Shows the view centred on its parent; it never blocks input of other windows.
    void showCentred();
};
