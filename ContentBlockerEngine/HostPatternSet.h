#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::engine {

// A rule's domain entries as a hash set, so that a long list (some rules
// name thousands of sites) is checked against a host in a few probes rather
// than entry by entry. A host matches the entry "example.com" when it is
// exactly that, and "*example.com" when it ends with "example.com".
//
//   HostTails tails(host);                         // once per lookup
//   HostPatternSet set(rule.ifDomain);                  // once per rule
//   bool admitted = set.matchesAny(*rule.ifDomain, tails);

// A host with the hashes of all its tails (host.substr(i) for every i,
// the empty tail included), computed from the last byte backwards.
class HostTails {
public:
    explicit HostTails(std::string_view host);

    std::string_view host() const { return host_; }
    // The hash of host.substr(i), for i in [0, host.size()].
    std::uint64_t tailHash(std::size_t i) const { return longHost_.empty() ? shortHost_[i] : longHost_[i]; }

private:
    std::string_view host_;
    // Hosts are short: their hashes need no allocation.
    std::array<std::uint64_t, 64> shortHost_;
    std::vector<std::uint64_t> longHost_;
};

// The hash HostTails gives a text.
std::uint64_t tailHash(std::string_view text);

class HostPatternSet {
public:
    // Entries are kept by their index in `domains`; the list must be given
    // again, unchanged, to matchesAny.
    explicit HostPatternSet(const std::vector<std::string>& domains);

    bool matchesAny(const std::vector<std::string>& domains, const HostTails& host) const;

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t entry = 0; // 1-based index into the list; 0 = empty
        bool wildcard = false;   // keyed by the entry without its "*"
    };

    void insert(std::uint64_t hash, std::uint32_t entry, bool wildcard, std::size_t length);
    bool contains(const std::vector<std::string>& domains, std::uint64_t hash, bool wildcard, std::string_view text) const;

    bool mayContain(std::uint64_t hash, bool wildcard) const;

    std::vector<Slot> slots_;
    unsigned shift_ = 64;
    // Two bits per key, 16 bits per entry: most tails of a host are no
    // entry, and this answers so without touching the (much larger) slots.
    std::vector<std::uint64_t> filter_;
    std::uint64_t filterMask_ = 0;
    // Bit n: some key (an entry, or one without its "*") is n bytes long
    // (bit 63: 63 or more). A host's tails of other lengths are not looked
    // for: lists mostly hold names of a few lengths.
    std::uint64_t keyLengths_ = 0;
};

} // namespace velmora::engine
