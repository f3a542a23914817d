#pragma once

#include "ContentBlockerEngine/U32Map.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmora::engine {

class EngineImage;

// The index's map from a 32-bit hash to a list of rule positions. All lists
// live in one array and each key names its range of it, so a table of a
// hundred thousand lists is three allocations, not a hundred thousand: it
// is built, restored and freed at the speed of a few array passes, and an
// image holds it as it is in memory (its arrays then view the image; a
// range outside the positions names no list, like a key that is absent).
//
//   PositionTable table;
//   table.file({ { hash, 0 }, { hash, 3 } });   // filed in this order
//   table.find(hash)                           // -> span {0, 3}
class PositionTable {
public:
    using Positions = std::span<const std::uint32_t>;

    struct Filing {
        std::uint32_t key;
        std::uint32_t position;
    };

    // The list under `key`, nothing when there is none.
    std::optional<Positions> find(std::uint32_t key) const
    {
        if (!mayHold(key))
            return std::nullopt;
        const Range* range = ranges_.find(key);
        if (!range || !fits(*range))
            return std::nullopt;
        return Positions(positions_.data() + range->begin, range->end - range->begin);
    }

    // What find() asks first, as a value a caller's loop can keep in
    // registers: false means the key is absent.
    class Filter {
    public:
        bool mayHold(std::uint32_t key) const
        {
            if (!words_)
                return true;
            const std::uint32_t bit = (key * 0x9E3779B1u) >> shift_;
            return (words_[(bit / 64) & wordMask_] >> (bit % 64)) & 1;
        }

    private:
        friend class PositionTable;
        const std::uint64_t* words_ = nullptr;
        std::uint32_t wordMask_ = 0;
        unsigned shift_ = 32;
    };
    Filter filter() const
    {
        Filter view;
        view.words_ = filter_.empty() ? nullptr : filter_.data();
        view.wordMask_ = filter_.empty() ? 0 : static_cast<std::uint32_t>(filter_.size() - 1);
        view.shift_ = filterShift_;
        return view;
    }

    // Appends the list under `key`, if any, to `out`.
    void appendList(std::uint32_t key, std::vector<std::uint32_t>& out) const
    {
        if (const Range* range = ranges_.find(key); range && fits(*range))
            out.insert(out.end(), positions_.data() + range->begin, positions_.data() + range->end);
    }

    // Asks for the memory a find(key) starts with, ahead of the find.
    void prefetch(std::uint32_t key) const { ranges_.prefetch(key); }

    std::size_t size() const { return ranges_.size(); }
    bool empty() const { return ranges_.empty(); }

    // Entry i (in the order keys were first filed) and its list.
    std::uint32_t keyAt(std::size_t i) const { return ranges_.keyAt(i); }
    Positions valueAt(std::size_t i) const
    {
        const Range& range = ranges_.valueAt(i);
        if (!fits(range))
            return {};
        return Positions(positions_.data() + range.begin, range.end - range.begin);
    }
    // Entry numbers in ascending key order.
    std::vector<std::size_t> sortedOrder() const { return ranges_.sortedOrder(); }

    // Appends each filing's position to the list under its key, in the
    // order given (after what the lists already hold).
    void file(std::span<const Filing> filings);

    // Sets the list under `key` (replacing any list it had) to the
    // positions appended since the call before: for reading a stored table
    // list by list.
    //   table.append(1); table.append(2); table.closeList(key);
    void append(std::uint32_t position) { positions_.push_back(position); }
    void closeList(std::uint32_t key);
    // After the last closeList: lets find() pass over absent keys quickly.
    void finishReading()
    {
        ranges_.placeAll();
        rebuildFilter();
    }

    void reserve(std::size_t keys, std::size_t positions)
    {
        ranges_.reserve(keys);
        positions_.reserve(positions);
    }

    // Same keys with equal lists.
    friend bool operator==(const PositionTable& a, const PositionTable& b);

private:
    friend class EngineImage; // copies the arrays as they are
    // A bit per (key hash mod the filter's size), 32 bits per key: most
    // probes of a lookup are for absent keys, and this answers them from
    // a few kilobytes rather than from the slots.
    bool mayHold(std::uint32_t key) const
    {
        if (filter_.empty())
            return true;
        const std::uint32_t bit = (key * 0x9E3779B1u) >> filterShift_;
        return (filter_[(bit / 64) & (filter_.size() - 1)] >> (bit % 64)) & 1;
    }
    void rebuildFilter();

    struct Range {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    bool fits(const Range& range) const { return range.begin <= range.end && range.end <= positions_.size(); }

    U32Map<Range> ranges_;
    ArrayStore<std::uint32_t> positions_;
    std::uint32_t listStart_ = 0;
    // Lists closed in ascending key order (as the stored form has them) are
    // placed in the slots all at once, by finishReading().
    std::optional<std::uint32_t> highestKey_;
    ArrayStore<std::uint64_t> filter_;
    unsigned filterShift_ = 32;
};

} // namespace velmora::engine
