#pragma once

#include "ContentBlockerEngine/ArrayStore.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace velmora::engine {

class EngineImage;

// A map from 32-bit unsigned keys to values for the index's tables. A lookup
// probes for every window of an address, mostly in vain, so the slots are a
// flat open-addressing array (key and entry number side by side, one cache
// line per probe) over densely stored entries.
//
// Its arrays may be the views of an image (see EngineImage.h), read as
// they are: a lookup trusts nothing in them, so that a damaged image gives
// wrong answers at worst. A probe ends after one round of the slots, and an
// entry number outside the entries names nothing.
template <typename Value>
class U32Map {
public:
    const Value* find(std::uint32_t key) const
    {
        const std::size_t slotCount = slots_.size();
        if (slotCount == 0)
            return nullptr;
        const std::size_t mask = slotCount - 1;
        std::size_t s = slotFor(key) & mask;
        for (std::size_t probes = 0; probes < slotCount; ++probes, s = (s + 1) & mask) {
            const Slot& slot = slots_[s];
            if (slot.entry == 0)
                return nullptr;
            if (slot.key == key)
                return slot.entry <= values_.size() ? &values_[slot.entry - 1] : nullptr;
        }
        return nullptr;
    }

    // Asks for the memory a find(key) starts with, ahead of the find.
    void prefetch(std::uint32_t key) const
    {
        if (!slots_.empty())
            __builtin_prefetch(&slots_[slotFor(key) & (slots_.size() - 1)]);
    }

    // The value under `key`, inserted default-constructed when absent.
    Value& operator[](std::uint32_t key)
    {
        placeAll();
        ownAll();
        if (const Value* value = find(key))
            return values_.mutableAt(static_cast<std::size_t>(value - values_.data()));
        if ((keys_.size() + 1) * 2 > slots_.size())
            rehash(std::max<std::size_t>(16, slots_.size() * 2));
        keys_.push_back(key);
        values_.push_back(Value {});
        place(key, static_cast<std::uint32_t>(keys_.size()));
        return values_.mutableAt(values_.size() - 1);
    }

    // Adds an entry for a key that is not in the map yet without placing it
    // in the slots: for building a map of many keys, each placed once by
    // placeAll(), which must come before the next find().
    void appendUnplaced(std::uint32_t key, Value value)
    {
        keys_.push_back(key);
        values_.push_back(value);
        unplaced_ = true;
    }
    void placeAll()
    {
        if (!unplaced_)
            return;
        unplaced_ = false;
        rehash(std::bit_ceil(std::max<std::size_t>(16, std::max(keys_.size() * 2, slots_.size()))));
    }

    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }

    // Entry i in insertion order.
    std::uint32_t keyAt(std::size_t i) const { return keys_[i]; }
    const Value& valueAt(std::size_t i) const { return values_[i]; }

    // Entry numbers in ascending key order (the stored form is sorted, so
    // that equal tables serialise to equal text).
    std::vector<std::size_t> sortedOrder() const
    {
        std::vector<std::size_t> order(keys_.size());
        std::iota(order.begin(), order.end(), std::size_t { 0 });
        std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) { return keys_[a] < keys_[b]; });
        return order;
    }

    void reserve(std::size_t count)
    {
        keys_.reserve(count);
        values_.reserve(count);
        if (count * 2 > slots_.size())
            rehash(std::bit_ceil(std::max<std::size_t>(16, count * 2)));
    }

    // Same keys with equal values, whatever the insertion order.
    friend bool operator==(const U32Map& a, const U32Map& b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const Value* other = b.find(a.keys_[i]);
            if (!other || !(*other == a.values_[i]))
                return false;
        }
        return true;
    }

private:
    friend class EngineImage; // copies the arrays as they are
    struct Slot {
        std::uint32_t key = 0;
        std::uint32_t entry = 0; // 1-based entry number; 0 = empty slot
    };

    std::size_t slotFor(std::uint32_t key) const
    {
        // Fibonacci hashing: the table size is a power of two.
        return static_cast<std::size_t>((key * 2654435769u) >> shift_);
    }

    void place(std::uint32_t key, std::uint32_t entry)
    {
        std::vector<Slot>& slots = slots_.own();
        const std::size_t mask = slots.size() - 1;
        std::size_t s = slotFor(key);
        while (slots[s].entry != 0)
            s = (s + 1) & mask;
        slots[s] = { key, entry };
    }

    void rehash(std::size_t capacity)
    {
        slots_.assign(capacity, Slot {});
        shift_ = 32 - static_cast<unsigned>(std::countr_zero(capacity));
        for (std::size_t i = 0; i < keys_.size(); ++i)
            place(keys_[i], static_cast<std::uint32_t>(i + 1));
    }

    void ownAll()
    {
        keys_.own();
        values_.own();
        slots_.own();
    }

    ArrayStore<std::uint32_t> keys_;
    ArrayStore<Value> values_;
    ArrayStore<Slot> slots_;
    unsigned shift_ = 32;
    bool unplaced_ = false;
};

} // namespace velmora::engine
