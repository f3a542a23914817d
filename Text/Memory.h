#pragma once

#include <cstddef>
#include <cstring>

namespace velmora::memory {

// Makes the pages of [data, data + size) present and writable in one call,
// where touching them would fault once a page: for fresh buffers that will
// be filled, on systems where a fault costs more than the page. The range
// must lie in one writable buffer. Only a hint; does nothing where the
// system cannot.
void prefault(void* data, std::size_t size);

// Copies `size` bytes to `to` and returns the end of the copy. For short
// texts of varying size (domains, suffixes, copied by the hundred thousand)
// it is two overlapping moves of a fixed size instead of a library call.
inline char* copyShort(char* to, const char* from, std::size_t size)
{
    if (size >= 8) {
        if (size > 16) {
            if (size > 32) {
                std::memcpy(to, from, size);
                return to + size;
            }
            std::memcpy(to, from, 16);
            std::memcpy(to + size - 16, from + size - 16, 16);
            return to + size;
        }
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
        return to + size;
    }
    if (size >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
        return to + size;
    }
    for (std::size_t i = 0; i < size; ++i)
        to[i] = from[i];
    return to + size;
}

} // namespace velmora::memory
