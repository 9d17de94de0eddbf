// The main window's form: menus, tool bar, host tree and the page tabs, built in code.
#pragma once

#include <Qt>

class QAction;
class QListView;
class QMainWindow;
class QMenu;
class QMenuBar;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QWidget;

// Columns of the host tree; the last three are hidden and tell every page what an item is.
enum HostTreeColumn {
    ColumnName = 0,
    ColumnTemperature = 1,
    ColumnKind = 2, // "1" host, "2" disk
    ColumnHost = 3, // host index
    ColumnDisk = 4, // disk position
    HostTreeColumnCount = 5,
};

// Item data role holding the resource path of an item's icon.
const int IconPathRole = Qt::UserRole + 1;

class MainWindowClass {
public:
    QWidget *centralWidget = nullptr;
    QSplitter *splitter = nullptr;
    QTreeWidget *treeWidget = nullptr;
    // The pages for the selected computer or disk. "Disk Info", "SMART Info", "Temperature
    // Graph" and "Scan Disk" are inserted before "Event Log" when they are built.
    QTabWidget *tabWidget = nullptr;
    QWidget *tabLog = nullptr;
    QListView *listLog = nullptr;

    QMenuBar *menuBar = nullptr;
    QMenu *menuFile = nullptr;
    QMenu *menuTools = nullptr;
    QMenu *menuMonitoring = nullptr;
    QMenu *menuScanDisk = nullptr;
    QMenu *menuView = nullptr;
    QMenu *menuAbout = nullptr;
    QToolBar *mainToolBar = nullptr;
    QStatusBar *statusBar = nullptr;

    QAction *actionAddHost = nullptr;
    QAction *actionEditHost = nullptr;
    QAction *actionDeleteHost = nullptr;
    QAction *actionLoadList = nullptr;
    QAction *actionResetHost = nullptr;
    QAction *actionRefresh = nullptr;
    QAction *actionMonitoringOn = nullptr;
    QAction *actionMonitoringOff = nullptr;
    QAction *actionScanStart = nullptr;
    QAction *actionScanStop = nullptr;
    QAction *actionSaveSmart = nullptr;
    QAction *actionClearLog = nullptr;
    QAction *actionSaveLog = nullptr;
    QAction *actionPreferences = nullptr;
    QAction *actionServConfig = nullptr;
    QAction *actionBasicPage = nullptr;
    QAction *actionSmartPage = nullptr;
    QAction *actionTempPage = nullptr;
    QAction *actionScanPage = nullptr;
    QAction *actionLogPage = nullptr;
    QAction *actionHelp = nullptr;
    QAction *actionAbout = nullptr;
    QAction *actionExit = nullptr;

    void setupUi(QMainWindow *window);
};
