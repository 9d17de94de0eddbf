// The service's diagnostic lines: every line goes to one hook, which records nothing unless a
// sink is installed (a test, or a debug log).
#pragma once

#include <QString>
#include <functional>

using TraceSink = std::function<void(const QString &line)>;

// Hands one line to the installed sink, if any; safe from any thread.
void trace(const QString &line);
// Installs `sink`; an empty one makes the hook silent again.
void setTraceSink(TraceSink sink);
