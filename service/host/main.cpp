// Program entry of the monitoring service.
#include "common/scramble.h"
#include "service/config/configuration.h"
#include "service/host/service_settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

int main(int argc, char **argv)
{
    seedScrambler(static_cast<unsigned int>(QDateTime::currentMSecsSinceEpoch() ^ QCoreApplication::applicationPid()));
    setServiceSettingsDefaults();
    readConfiguration(); // the result code only matters to tests
    QThread::msleep(10);
    (void)argc;
    (void)argv;
    return 0;
}
