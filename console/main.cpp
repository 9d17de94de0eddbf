// TarnwatchAdmin entry: one console per user, the language file, the stored settings and hosts,
// then the main window (hidden in the tray when started with "hide").
#include "console/core/console_settings.h"
#include "console/core/host_record.h"
#include "console/core/single_instance.h"
#include "console/ui/language_texts.h"
#include "console/ui/main_window.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TarnwatchAdmin"));

    // A second console asks the first to show itself and leaves.
    SingleInstance instance;
    if (!instance.claim())
        return 1;

    setDefaultPreferences();
    const QStringList arguments = QCoreApplication::arguments();
    const bool startHidden = arguments.size() > 1 && arguments.at(1) == QLatin1String("hide");

    if (!loadLanguage(consolePreferences.LanguageType)) {
        if (!loadLanguage(0)) {
            QMessageBox::critical(nullptr, QStringLiteral("Disk Monitor"),
                QStringLiteral("Invalid or corrupt the language file.\nThe Application will close."));
            return 1;
        }
        QMessageBox::warning(nullptr, QStringLiteral("Disk Monitor"),
            QStringLiteral("Invalid or corrupt the language file.\nDefault lanuage file will be loaded"));
    }

    clearHostTable();
    setDefaultPreferences();
    loadSettings();
    // The stored language may differ from the default one loaded above.
    if (consolePreferences.LanguageType != 0 && !loadLanguage(consolePreferences.LanguageType))
        loadLanguage(0);

    int code = 0;
    {
        MainWindowOptions options;
        options.startHidden = startHidden;
        MainWindow window(options);
        QObject::connect(&instance, &SingleInstance::showRequested, &window, &MainWindow::trayRestore);
        window.move(consoleWindowGeometry.topLeft());
        window.resize(consoleWindowGeometry.size());
        window.setWindowTitle(QStringLiteral("Orvex Hard Disk Monitor %1").arg(consoleVersion()));
        if (!startHidden)
            window.trayRestore();
        // The window ends the program itself when it really closes; a message box closed while
        // the window waits in the tray must not end it.
        QApplication::setQuitOnLastWindowClosed(false);
        code = QApplication::exec();
    }
    // The window goes first: the clients it listens to go with the host table.
    clearHostTable();
    return code;
}
