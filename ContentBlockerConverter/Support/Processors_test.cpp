#include "ContentBlockerConverter/Support/Processors.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace velmora {
namespace {

// A process confined to some processors (taskset, a container's cpuset)
// counts those alone, not all the system has.
TEST(Processors, CountsOnlyThoseTheProcessMayRunOn)
{
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(usableProcessors(), static_cast<std::size_t>(CPU_COUNT(&original)));

    int first = 0;
    while (!CPU_ISSET(first, &original))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::size_t confined = usableProcessors();
    ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(confined, 1U);
}

} // namespace
} // namespace velmora
