#pragma once

#include <cstddef>

namespace velmora {

// How many processors this process may run on: those of its affinity mask
// (taskset, a container's cpuset), which std::thread::hardware_concurrency()
// does not count, as it reports every processor the system has online.
// At least 1.
std::size_t usableProcessors();

} // namespace velmora
