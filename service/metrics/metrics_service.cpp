// The service's metrics server: the page source and the port come from the running service.
#include "service/metrics/metrics_service.h"

#include "service/config/service_switches.h"
#include "service/disk/drive_record.h"
#include "service/metrics/metrics_page.h"
#include "service/metrics/metrics_server.h"
#include "service/protocol/client_access.h"
#include "service/scan/scan_tread.h"
#include "service/settings/service_settings.h"

namespace {

QByteArray currentPage()
{
    QVector<ScanState> scans;
    for (const scan_tread *thread : scanThreadList())
        scans.append(ScanState { thread->isRunning() });
    return metricsPage(driveList(), scans, serviceSettings().overallStatus);
}

} // namespace

MetricsServer *startMetricsServer(QObject *parent, QString &message)
{
    message.clear();
    const qint32 port = serviceSwitches().metricsPort;
    if (port <= 0)
        return nullptr;
    auto *server = new MetricsServer(currentPage, parent);
    // The page shows what the protocol shows: the same clients may read it.
    const ClientAllowList allowed(serviceSwitches().allowedClients);
    if (!allowed.isEmpty())
        server->setClientFilter([allowed](const QHostAddress &peer) { return allowed.allows(peer); });
    if (!server->start(static_cast<quint16>(port))) {
        message = QStringLiteral("Failed to serve metrics on port %1: %2").arg(port).arg(server->errorString());
        delete server;
        return nullptr;
    }
    message = QStringLiteral("Serving metrics on port %1 at /metrics").arg(port);
    return server;
}
