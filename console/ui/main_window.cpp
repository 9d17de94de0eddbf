// The console's main window (placeholder).
#include "console/ui/main_window.h"

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
}
