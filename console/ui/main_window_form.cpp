// Builds the main window's widgets, menus and actions.
#include "console/ui/main_window_form.h"

#include "console/ui/language_texts.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Creates an action owned by the window, so it is deleted with the window. Its icon is loaded from
// the image resource folder by file name, and its object name lets it be looked up by name.
QAction *makeAction(QMainWindow *window, const QString &name, const QString &text, const char *icon)
{
    auto *action = new QAction(QIcon(QStringLiteral(":/new/prefix1/images/%1").arg(QLatin1String(icon))), text, window);
    action->setObjectName(name);
    return action;
}

} // namespace

// Builds everything in one fixed order: actions, menu bar, tool bar, central splitter, status bar.
// The actions come first because the menus and tool bar only refer to them. All member pointers
// stay null until this runs, so it must run before any of them are used.
void MainWindowClass::setupUi(QMainWindow *window)
{
    window->setObjectName(QStringLiteral("MainWindowClass"));
    window->setWindowIcon(QIcon(QStringLiteral(":/new/prefix1/images/tray_icon.png")));

    // Each QAction is one object placed in both a menu and the tool bar, so enabling, disabling or
    // triggering it affects both places at once.
    actionAddHost = makeAction(window, "actionAddHost", "Connect to another computer...", "add_host.png");
    actionEditHost = makeAction(window, "actionEditHost", "Modify connection", "edit_host.png");
    actionDeleteHost = makeAction(window, "actionDeleteHost", "Remove connection", "del_host.png");
    actionLoadList = makeAction(window, "actionLoadList", "Add Hosts from file", "document_up.png");
    actionResetHost = makeAction(window, "actionResetHost", "Reset Connection", "host_reset.png");
    actionRefresh = makeAction(window, "actionRefresh", "Refresh", "nav_refresh_blue.png");
    actionMonitoringOn = makeAction(window, "actionMonitoringOn", "On", "media_play_green.png");
    actionMonitoringOff = makeAction(window, "actionMonitoringOff", "Off", "media_stop_red.png");
    actionScanStart = makeAction(window, "actionScanStart", "Start", "data_view.png");
    actionScanStop = makeAction(window, "actionScanStop", "Stop", "data_forbidden.png");
    actionSaveSmart = makeAction(window, "actionSaveSmart", "Save SMART info", "smart_save.png");
    actionClearLog = makeAction(window, "actionClearLog", "Clear Log", "scroll_delete.png");
    actionSaveLog = makeAction(window, "actionSaveLog", "Save Log", "log_save.png");
    actionPreferences = makeAction(window, "actionPreferences", "Preferences", "diagnostic_exec.png");
    actionServConfig = makeAction(window, "actionServConfig", "Start service configurator", "wrench.png");
    actionBasicPage = makeAction(window, "actionBasicPage", "Basic Info page", "book_blue.png");
    actionSmartPage = makeAction(window, "actionSmartPage", "SMART Info page", "book_green.png");
    actionTempPage = makeAction(window, "actionTempPage", "Temperature Graph page", "chart.png");
    actionScanPage = makeAction(window, "actionScanPage", "Scan Disk page", "refreshe.png");
    actionLogPage = makeAction(window, "actionLogPage", "Event Log page", "scroll_view.png");
    actionHelp = makeAction(window, "actionHelp", "Contents", "dictionary.png");
    // The tool-bar button shows only the icon, so the tool tip spells out the F1 shortcut.
    actionHelp->setToolTip(QStringLiteral("Contents (F1)"));
    actionHelp->setShortcut(QKeySequence(Qt::Key_F1));
    actionAbout = makeAction(window, "actionAbout", "About", "about_app.png");
    // Unlike the other actions, Exit has no icon and takes its text from uiText instead of a fixed
    // string.
    actionExit = new QAction(uiText(85, "Exit"), window);
    actionExit->setObjectName(QStringLiteral("actionExit"));

    // The ampersand in "&File" and "&View" marks the Alt mnemonic letter; "Tools" and "About" have
    // none.
    menuBar = new QMenuBar(window);
    menuFile = menuBar->addMenu(QStringLiteral("&File"));
    menuFile->addAction(actionAddHost);
    menuFile->addAction(actionEditHost);
    menuFile->addAction(actionDeleteHost);
    menuFile->addAction(actionLoadList);
    menuFile->addSeparator();
    menuFile->addAction(actionSaveSmart);
    menuFile->addAction(actionSaveLog);
    menuFile->addSeparator();
    menuFile->addAction(actionExit);
    menuTools = menuBar->addMenu(QStringLiteral("Tools"));
    menuTools->addAction(actionResetHost);
    menuTools->addAction(actionRefresh);
    // Monitoring and Scan Disk are submenus nested inside Tools; they are not top-level menus.
    menuMonitoring = menuTools->addMenu(QStringLiteral("Monitoring"));
    menuMonitoring->addAction(actionMonitoringOn);
    menuMonitoring->addAction(actionMonitoringOff);
    menuScanDisk = menuTools->addMenu(QStringLiteral("Scan Disk"));
    menuScanDisk->addAction(actionScanStart);
    menuScanDisk->addAction(actionScanStop);
    menuTools->addSeparator();
    menuTools->addAction(actionClearLog);
    menuTools->addAction(actionPreferences);
    menuTools->addAction(actionServConfig);
    menuView = menuBar->addMenu(QStringLiteral("&View"));
    menuView->addAction(actionBasicPage);
    menuView->addAction(actionSmartPage);
    menuView->addAction(actionTempPage);
    menuView->addAction(actionScanPage);
    menuView->addAction(actionLogPage);
    menuAbout = menuBar->addMenu(QStringLiteral("About"));
    menuAbout->addAction(actionHelp);
    menuAbout->addAction(actionAbout);
    // setMenuBar gives the window ownership of the menu bar.
    window->setMenuBar(menuBar);

    // The tool bar repeats most actions but leaves out Load List, Service Configurator, About and
    // Exit, which are reachable only from the menus.
    mainToolBar = new QToolBar(window);
    mainToolBar->setObjectName(QStringLiteral("mainToolBar"));
    mainToolBar->setIconSize(QSize(24, 24));
    mainToolBar->addAction(actionAddHost);
    mainToolBar->addAction(actionEditHost);
    mainToolBar->addAction(actionDeleteHost);
    mainToolBar->addAction(actionResetHost);
    mainToolBar->addAction(actionRefresh);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actionMonitoringOn);
    mainToolBar->addAction(actionMonitoringOff);
    mainToolBar->addAction(actionScanStart);
    mainToolBar->addAction(actionScanStop);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actionSaveSmart);
    mainToolBar->addAction(actionClearLog);
    mainToolBar->addAction(actionSaveLog);
    mainToolBar->addAction(actionPreferences);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actionBasicPage);
    mainToolBar->addAction(actionSmartPage);
    mainToolBar->addAction(actionTempPage);
    mainToolBar->addAction(actionScanPage);
    mainToolBar->addAction(actionLogPage);
    mainToolBar->addSeparator();
    mainToolBar->addAction(actionHelp);
    window->addToolBar(Qt::TopToolBarArea, mainToolBar);

    // The central widget holds a single vertical layout whose only item is the splitter, framed by
    // a 4-pixel margin.
    centralWidget = new QWidget(window);
    auto *layout = new QVBoxLayout(centralWidget);
    layout->setContentsMargins(4, 4, 4, 4);
    splitter = new QSplitter(Qt::Horizontal, centralWidget);

    // The tree has five columns, but only Name and Temperature are shown. The three hidden columns
    // hold the item's kind, host index and disk position as text, which the page code reads back
    // with toInt.
    treeWidget = new QTreeWidget(splitter);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    treeWidget->setColumnCount(HostTreeColumnCount);
    // Only the two visible headers go through uiText; the hidden ones get fixed lower-case labels.
    treeWidget->setHeaderLabels({ uiText(0, "Computer/Disks"), uiText(1, "°C"), QStringLiteral("kind"),
        QStringLiteral("host"), QStringLiteral("disk") });
    treeWidget->setColumnHidden(ColumnKind, true);
    treeWidget->setColumnHidden(ColumnHost, true);
    treeWidget->setColumnHidden(ColumnDisk, true);
    // Last-section stretching is turned off so that the Name column takes the spare width, not the
    // last section, which is a hidden column.
    treeWidget->header()->setStretchLastSection(false);
    treeWidget->header()->setSectionResizeMode(ColumnName, QHeaderView::Stretch);
    treeWidget->header()->setSectionResizeMode(ColumnTemperature, QHeaderView::ResizeToContents);
    treeWidget->setMinimumWidth(260);
    treeWidget->setIconSize(QSize(16, 16));

    // Only the Event Log tab is created here. setupPages later inserts four pages at indices 0 to
    // 3, which leaves Event Log at index 4.
    tabWidget = new QTabWidget(splitter);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    // Created without a parent; addTab below makes the tab widget its parent.
    tabLog = new QWidget();
    tabLog->setObjectName(QStringLiteral("tabLog"));
    auto *logLayout = new QVBoxLayout(tabLog);
    logLayout->setContentsMargins(2, 2, 2, 2);
    listLog = new QListView(tabLog);
    listLog->setObjectName(QStringLiteral("listLog"));
    // Uniform item sizes let the view skip measuring each row. No edit triggers make the log
    // read-only.
    listLog->setUniformItemSizes(true);
    listLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    logLayout->addWidget(listLog);
    tabWidget->addTab(tabLog, QIcon(QStringLiteral(":/new/prefix1/images/scroll_view.png")), uiText(13, "Event Log"));

    // The adding order makes the tree index 0 and the tabs index 1, and the stretch factors below
    // refer to those indices.
    splitter->addWidget(treeWidget);
    splitter->addWidget(tabWidget);
    // With factors 0 and 1, extra width from a resize goes to the tabs, while the tree keeps its
    // width, never below its 260-pixel minimum.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // Starting widths of 400 for the tree and 600 for the tabs.
    splitter->setSizes({ 400, 600 });
    layout->addWidget(splitter);
    window->setCentralWidget(centralWidget);

    statusBar = new QStatusBar(window);
    window->setStatusBar(statusBar);
}
