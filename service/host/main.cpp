// Program entry of the monitoring service.
#include "common/scramble.h"
#include "platform/accounts.h"
#include "service/config/configuration.h"
#include "service/host/tw_service.h"
#include "service/settings/service_settings.h"

#include <QThread>
#include <time.h>

int main(int argc, char **argv)
{
    timespec tick {};
    clock_gettime(CLOCK_MONOTONIC, &tick);
    seedScrambler(static_cast<unsigned int>(tick.tv_sec * 1000 + tick.tv_nsec / 1000000));
    setServiceSettingsDefaults();
    readConfiguration(); // a missing key or file leaves the defaults
    QThread::msleep(10);
    TwService service(argc, argv, systemAccounts());
    return service.exec();
}
