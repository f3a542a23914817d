#pragma once

#include <cstddef>

namespace velmora::memory {

// Makes the whole pages within [data, data + size) present and writable in
// one call, where touching them would fault once a page: for fresh buffers
// that will be filled, on systems where a fault costs more than the page.
// Only a hint; does nothing where the system cannot.
void prefault(void* data, std::size_t size);

} // namespace velmora::memory
