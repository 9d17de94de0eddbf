// The trace hook: a sink behind a mutex, because scan workers trace from their own threads.
#include "common/trace_hook.h"

#include <mutex>

namespace {

std::mutex &sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

TraceSink &installedSink()
{
    static TraceSink sink;
    return sink;
}

} // namespace

void trace(const QString &line)
{
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (installedSink())
        installedSink()(line);
}

void setTraceSink(TraceSink sink)
{
    std::lock_guard<std::mutex> lock(sinkMutex());
    installedSink() = std::move(sink);
}
