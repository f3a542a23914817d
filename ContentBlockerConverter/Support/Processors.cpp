/*
 * Counts the processors usable by this process, preferring the Linux affinity mask over the
 * system-wide number.
 */
#include "ContentBlockerConverter/Support/Processors.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace velmora {

std::size_t usableProcessors()
{
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return static_cast<std::size_t>(count);
    }
#endif
    // hardware_concurrency() may return 0 when the number is unknown, hence the lower bound.
    return std::max(1U, std::thread::hardware_concurrency());
}

} // namespace velmora
