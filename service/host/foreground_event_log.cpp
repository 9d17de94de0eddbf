/*
 * Writes each entry as "source: text" on stderr, flushed at once, before passing it to the system
 * log.
 */
#include "service/host/foreground_event_log.h"

#include <cstdio>

void ForegroundEventLog::report(const QString &source, EventType type, const QString &text)
{
    if (m_shownOnTerminal) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(source), qPrintable(text));
        std::fflush(stderr);
    }
    m_systemLog.report(source, type, text);
}
