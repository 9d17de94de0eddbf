// What the handler thread and the main thread share while controls are handled: the handler
// posts a control and waits until the main thread has handled it or the event loop has ended.
#pragma once

#include <condition_variable>
#include <mutex>

struct ServiceControlRecord {
    std::mutex mutex;
    std::condition_variable handled;
    unsigned long long postedControls = 0;
    unsigned long long handledControls = 0;
    bool closed = false; // the event loop has ended: no control is handled any more
};
