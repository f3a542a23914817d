/*
 * Fills and compares a table that keeps all lists in one positions array, each key naming a begin
 * and end in it. Filing in bulk merges the present lists with the new filings, sorts them and lays
 * everything out afresh. Reading list by list appends to the array and closes one range at a time,
 * leaving slots and filter to finishReading().
 */
#include "ContentBlockerEngine/PositionTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>

namespace velmora::engine {
namespace {

// Sorts (key << 32 | position) words by key, keeping the order of equal
// keys: two counting passes over 16 bits each.
void sortByKey(std::vector<std::uint64_t>& words)
{
    if (words.size() < 512) {
        // Few words: an insertion sort, which keeps equal keys in order too.
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::uint64_t word = words[i];
            std::size_t j = i;
            for (; j > 0 && (words[j - 1] >> 32) > (word >> 32); --j)
                words[j] = words[j - 1];
            words[j] = word;
        }
        return;
    }
    std::vector<std::uint64_t> buffer(words.size());
    auto counts = std::make_unique<std::array<std::size_t, 65536>>();
    // Low half first: the second pass keeps the order of equal high halves, so the low half still
    // decides among them.
    for (unsigned shift : { 32u, 48u }) {
        counts->fill(0);
        for (std::uint64_t word : words)
            ++(*counts)[(word >> shift) & 0xFFFF];
        std::size_t offset = 0;
        // Turns counts into start offsets: 2, 0, 3 become 0, 2, 2.
        for (std::size_t& count : *counts)
            offset += std::exchange(count, offset);
        for (std::uint64_t word : words)
            buffer[(*counts)[(word >> shift) & 0xFFFF]++] = word;
        words.swap(buffer);
    }
}

} // namespace

void PositionTable::file(std::span<const Filing> filings)
{
    if (filings.empty())
        return;
    std::vector<std::uint64_t> words;
    words.reserve(positions_.size() + filings.size());
    // Present lists go in first, so the order-keeping sort leaves them ahead of new filings under
    // the same key.
    for (std::size_t entry = 0; entry < size(); ++entry)
        for (std::uint32_t position : valueAt(entry))
            words.push_back(std::uint64_t { keyAt(entry) } << 32 | position);
    for (const Filing& filing : filings)
        words.push_back(std::uint64_t { filing.key } << 32 | filing.position);
    sortByKey(words);

    std::size_t keys = 0;
    for (std::size_t i = 0; i < words.size(); ++i)
        keys += i == 0 || (words[i] >> 32) != (words[i - 1] >> 32);
    ranges_ = {};
    ranges_.reserve(keys);
    std::vector<std::uint32_t>& positions = positions_.own();
    positions.resize(words.size());
    // Keys ascend: each list is a new key's.
    std::uint32_t start = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        positions[i] = static_cast<std::uint32_t>(words[i]);
        // A list ends where the key changes: keys 5, 5, 9 give the ranges 0 to 2 and 2 to 3.
        if (i + 1 == words.size() || (words[i + 1] >> 32) != (words[i] >> 32)) {
            const auto end = static_cast<std::uint32_t>(i + 1);
            ranges_.appendUnplaced(static_cast<std::uint32_t>(words[i] >> 32), Range { start, end });
            start = end;
        }
    }
    positions_.sync();
    listStart_ = start;
    highestKey_ = words.empty() ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(words.back() >> 32));
    ranges_.placeAll();
    rebuildFilter();
}

void PositionTable::rebuildFilter()
{
    // Only small tables: a filter as large as the slots saves nothing.
    filter_.clear();
    filterShift_ = 32;
    if (size() == 0 || size() > 8192)
        return;
    // 100 keys ask for 3200 bits and get 4096; 200 get 8192. With a power of two, the shift alone
    // picks the bit.
    const std::size_t bits = std::bit_ceil(std::max<std::size_t>(4096, size() * 32));
    filter_.assign(bits / 64, 0);
    filterShift_ = 32 - static_cast<unsigned>(std::countr_zero(bits));
    for (std::size_t i = 0; i < size(); ++i) {
        // Must stay the same hash as in mayHold() and Filter::mayHold(), or present keys would be
        // reported absent.
        const std::uint32_t bit = (keyAt(i) * 0x9E3779B1u) >> filterShift_;
        filter_.mutableAt(bit / 64) |= std::uint64_t { 1 } << (bit % 64);
    }
}

void PositionTable::closeList(std::uint32_t key)
{
    filter_.clear(); // a key added after the filter was made would be refused by it
    const auto end = static_cast<std::uint32_t>(positions_.size());
    if (!highestKey_ || key > *highestKey_) {
        ranges_.appendUnplaced(key, Range { listStart_, end }); // above every earlier key: a new one
        highestKey_ = key;
    } else {
        // operator[] places the pending entries before it looks, so a key closed earlier is found;
        // its old positions stay in the array, unnamed.
        ranges_[key] = Range { listStart_, end };
    }
    listStart_ = end;
}

bool operator==(const PositionTable& a, const PositionTable& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Sizes are equal and keys distinct, so one direction is enough. find() needs the entries
        // of b placed beforehand.
        auto other = b.find(a.keyAt(i));
        if (!other || !std::ranges::equal(*other, a.valueAt(i)))
            return false;
    }
    return true;
}

} // namespace velmora::engine
