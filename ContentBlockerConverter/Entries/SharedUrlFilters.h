#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velmora {

// How many entries of one list may share a url-filter.
//
// The browser's compiler counts the actions that meet in one state of its
// automaton in 16 bits: 65,536 entries whose url-filters match at the same
// place (70,000 "@@||ads.example^$domain=eN.com", say) abort the process
// that compiles, 65,535 compile. Entries without a condition share one
// action while the action stays the same from one to the next (70,000
// blocking entries compile, whatever their resource types; alternating
// with exceptions they abort), but a condition (if-domain, unless-domain)
// or another action (a hiding entry's selector) keeps each apart. Filters
// that differ only in what cannot change where they match ("ads", "ads.*",
// "(ads)", "ads(x)?") meet in the same state: they share one key
// (urlFilterKey).
//
// The limit leaves room for twice as many: two groups of keys the key does
// not join ("ads" and "[a]ds") can meet and still fit. Real lists reach
// 6,021 (EasyList's ".*" with a domain).
inline constexpr std::size_t kMaximumEntriesPerUrlFilter = 30000;

// A hash of `urlFilter` as the browser's compiler reads it: a leading ".*"
// of a filter that is not anchored and what may match nothing at its end
// ("*" or "?" terms) taken off, a "+" ending it read as one, groups opened,
// ASCII letters lowered. One pass, nothing allocated.
std::uint64_t urlFilterKey(std::string_view urlFilter);

// Counts of the entries a list files, by key, joined across the threads
// that file a list's parts, telling from above whether any key may be over
// the limit. Element-hiding entries with one domain are merged per domain
// and url-filter later on: such an entry counts once per domain and
// url-filter.
class SharedUrlFilterTally {
public:
    void add(std::uint64_t key) { ++counts_[key % kSlots]; }
    void addMerged(std::uint64_t key, std::string_view urlFilter, std::string_view domain);
    // Adds what `later` counted.
    void join(SharedUrlFilterTally&& later);
    // Whether some key may have more entries than the limit.
    bool mayExceed(std::size_t limit) const;

private:
    static constexpr std::size_t kSlots = 4096;
    std::array<std::uint32_t, kSlots> counts_ {};
    std::vector<std::uint64_t> merged_; // slot and domain hash of each merged entry
};

// The same counted exactly, in the order the entries come: the entries
// past the limit are refused.
class SharedUrlFilterQuota {
public:
    // Whether the browser can take one more entry of this key.
    bool take(std::uint64_t key);
    // The same for an element-hiding entry merged with the others of its
    // domain and url-filter: only the first of them counts.
    bool takeMerged(std::uint64_t key, std::string_view urlFilter, std::string_view domain);

private:
    std::unordered_map<std::uint64_t, std::uint32_t> counts_;
    std::unordered_set<std::uint64_t> merged_;
};

} // namespace velmora
