// TwServConfig: the service configurator; "init" installs and starts the service, "remove"
// stops and removes it, anything else opens the window.
#include "configurator/setup_command.h"
#include "configurator/tw_serv_config.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1 && isSetupCommand(arguments.at(1)))
        return runSetupCommand(arguments.at(1));
    TwServConfig window(localServiceTarget());
    window.show();
    return app.exec();
}
