// Single blocking poll exchanges: waiting for the end of detection and recording the real reply
// lines that the baseline server plays back.
#pragma once

#include <QProcess>
#include <QString>

#include <string>
#include <vector>

// Runs one poll exchange; `lines` receives the greeting and the six replies as they came over the
// wire. Returns an empty text on success, else what went wrong.
QString recordExchange(quint16 port, std::vector<std::string> &lines);

// Waits for a greeting that is the full version record (detection has ended). Returns an empty
// text when it came, else what stood in the way. A service of our own may not listen yet; one
// given by port must.
QString waitUntilReady(quint16 port, QProcess *service, int timeoutMs);
