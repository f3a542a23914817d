#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

namespace velmora::engine {

// A table of objects, one per index, each made with its block of
// `BlockSize` neighbours the first time one of them is asked for. One
// object per rule then costs nothing for the rules no lookup reaches: an
// opened image holds tens of thousands, a page's lookups reach a few
// hundred.
//
//   LazyBlocks<Aids> aids;
//   aids.resize(ruleCount);     // no object made yet
//   aids[i].counter++;          // block i / 64 made now, from any thread
//
// operator[] may be called from several threads at once (a block is
// published once, the object is then shared); resize may not run beside it.
template <typename T, std::size_t BlockSize = 64>
class LazyBlocks {
public:
    LazyBlocks() = default;
    LazyBlocks(LazyBlocks&& other) noexcept { swap(other); }
    LazyBlocks& operator=(LazyBlocks&& other) noexcept
    {
        LazyBlocks moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~LazyBlocks()
    {
        for (std::size_t i = 0; i < blockCount_; ++i)
            delete blocks_[i].load(std::memory_order_relaxed);
    }

    std::size_t size() const { return size_; }

    // Room for `count` objects (never fewer than now), none of them made.
    void resize(std::size_t count)
    {
        if (count <= size_)
            return;
        const std::size_t needed = (count + BlockSize - 1) / BlockSize;
        if (needed > blockCount_) {
            auto grown = std::make_unique<std::atomic<Block*>[]>(needed);
            for (std::size_t i = 0; i < blockCount_; ++i)
                grown[i].store(blocks_[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
            blocks_ = std::move(grown);
            blockCount_ = needed;
        }
        size_ = count;
    }

    // Object `i` (below size()), made with its block when first asked for.
    T& operator[](std::size_t i) const
    {
        std::atomic<Block*>& slot = blocks_[i / BlockSize];
        Block* block = slot.load(std::memory_order_acquire);
        if (!block) [[unlikely]] {
            auto made = std::make_unique<Block>();
            if (slot.compare_exchange_strong(block, made.get(), std::memory_order_acq_rel, std::memory_order_acquire))
                block = made.release();
        }
        return block->items[i % BlockSize];
    }

private:
    struct Block {
        T items[BlockSize];
    };
    void swap(LazyBlocks& other) noexcept
    {
        std::swap(blocks_, other.blocks_);
        std::swap(blockCount_, other.blockCount_);
        std::swap(size_, other.size_);
    }

    std::unique_ptr<std::atomic<Block*>[]> blocks_;
    std::size_t blockCount_ = 0;
    std::size_t size_ = 0;
};

} // namespace velmora::engine
