#include "Text/Memory.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace velmora::memory {

void prefault(void* data, std::size_t size)
{
#if defined(MADV_POPULATE_WRITE)
    static const std::uintptr_t pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    if (size == 0)
        return;
    // The pages the range touches, its first and last partly: each holds a
    // byte of the caller's buffer, so each is mapped and writable, and
    // leaving them out would cost a fault each (one a step, for a buffer
    // made present a few pages at a time).
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = start & ~(pageSize - 1);
    const std::uintptr_t end = (start + size + pageSize - 1) & ~(pageSize - 1);
    // Kernels before 5.14 refuse the advice; the pages then fault as usual.
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace velmora::memory
