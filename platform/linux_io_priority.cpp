// The idle I/O class through ioprio_set(2), which glibc does not wrap.
#include "platform/io_priority.h"

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// From the kernel's uapi ioprio.h, which older kernel headers lack.
constexpr int IoprioWhoProcess = 1; // with id 0: the calling thread
constexpr int IoprioClassIdle = 3;
constexpr int IoprioClassShift = 13;
} // namespace

bool useIdleIoPriority(QString &why)
{
    const long priority = long(IoprioClassIdle) << IoprioClassShift;
    if (::syscall(SYS_ioprio_set, IoprioWhoProcess, 0, priority) == 0)
        return true;
    why = qt_error_string(errno);
    return false;
}
