// Starts the metrics server of the running service when MetricsPort asks for one.
#pragma once

#include <QString>

class MetricsServer;
class QObject;

// A server listening on MetricsPort and serving the process-wide drive list; null when the port
// is 0 or cannot be listened on. `message` says which, for the service log (empty when off).
MetricsServer *startMetricsServer(QObject *parent, QString &message);
