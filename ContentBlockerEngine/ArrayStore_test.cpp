#include "ContentBlockerEngine/ArrayStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace velmora::engine {
namespace {

// A viewed array reads the bytes it views and never writes into them: its
// first change makes it a copy of its own, and a copy never views what the
// original did, so it outlives those bytes (the sanitizers see any read of
// them once they are gone).
TEST(ArrayStore, ChangesAndCopiesNeverTouchTheViewedBytes)
{
    auto bytes = std::make_unique<std::uint32_t[]>(3);
    bytes[0] = 1, bytes[1] = 2, bytes[2] = 3;
    auto viewed = ArrayStore<std::uint32_t>::viewing({ bytes.get(), 3 });
    EXPECT_TRUE(viewed.isView());
    EXPECT_EQ(viewed.data(), bytes.get());

    ArrayStore<std::uint32_t> copy = viewed;
    ArrayStore<std::uint32_t> changed = viewed;
    changed = viewed;
    changed.push_back(4);
    viewed.mutableAt(0) = 9;
    EXPECT_FALSE(viewed.isView());
    EXPECT_EQ(bytes[0], 1u);

    ArrayStore<std::uint32_t> moved = std::move(viewed);
    bytes.reset();
    EXPECT_FALSE(copy.isView());
    EXPECT_EQ(std::vector<std::uint32_t>(copy.begin(), copy.end()), (std::vector<std::uint32_t> { 1, 2, 3 }));
    EXPECT_EQ(std::vector<std::uint32_t>(changed.begin(), changed.end()), (std::vector<std::uint32_t> { 1, 2, 3, 4 }));
    EXPECT_EQ(std::vector<std::uint32_t>(moved.begin(), moved.end()), (std::vector<std::uint32_t> { 9, 2, 3 }));
}

} // namespace
} // namespace velmora::engine
