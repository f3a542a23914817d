/*
 * Decides whether a host equals a listed domain or ends with a starred one by looking up hashes of
 * the host's tails instead of walking the list. Construction files an entry under its whole text
 * and, if it starts with "*", also under the text after it. matchesAny then passes the host and
 * its tails to contains, which checks the key length, the filter bits and last the slots, where
 * the texts themselves are compared.
 */
#include "ContentBlockerEngine/HostPatternSet.h"

#include <algorithm>
#include <bit>

namespace velmora::engine {
namespace {

constexpr std::uint64_t kSeed = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kFactor = 0x100000001B3ull;

std::uint64_t step(std::uint64_t hash, char c)
{
    // Without the cast, a byte above 127 would be sign-extended where char is signed, and the hash
    // would differ between platforms.
    return (hash ^ static_cast<unsigned char>(c)) * kFactor;
}

} // namespace

// Must use the same seed and last-to-first order as HostTails, or keys filed here would not be
// found by a host's tails.
std::uint64_t tailHash(std::string_view text)
{
    std::uint64_t hash = kSeed;
    for (std::size_t i = text.size(); i > 0; --i)
        hash = step(hash, text[i - 1]);
    return hash;
}

HostTails::HostTails(std::string_view host)
    : host_(host)
{
    std::uint64_t* hashes = shortHost_.data();
    // A host of n bytes has n + 1 tails, so 63 bytes still fit the 64 places and 64 bytes need the
    // vector.
    if (host.size() >= shortHost_.size()) {
        longHost_.resize(host.size() + 1);
        hashes = longHost_.data();
    }
    std::uint64_t hash = kSeed;
    hashes[host.size()] = hash;
    for (std::size_t i = host.size(); i > 0; --i) {
        hash = step(hash, host[i - 1]);
        hashes[i - 1] = hash;
    }
}

HostPatternSet::HostPatternSet(const std::vector<std::string>& domains)
{
    // Two keys per entry at most leave the table no more than half full, so a probe always meets
    // an empty slot and ends. 20 entries give 128 slots and a shift of 57.
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, domains.size() * 4));
    slots_.resize(capacity);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    // 16 bits per key (an entry with "*" is two keys): small enough to stay in cache.
    filter_.assign(std::bit_ceil(std::max<std::size_t>(1, domains.size() / 2)), 0);
    filterMask_ = filter_.size() * 64 - 1;
    for (std::size_t i = 0; i < domains.size(); ++i) {
        const std::string& domain = domains[i];
        const auto entry = static_cast<std::uint32_t>(i + 1);
        insert(tailHash(domain), entry, false, domain.size());
        if (domain.starts_with('*'))
            insert(tailHash(std::string_view(domain).substr(1)), entry, true, domain.size() - 1);
    }
}

namespace {

std::uint64_t lengthBit(std::size_t length)
{
    // Capped because shifting a 64-bit value by 64 or more is undefined.
    return std::uint64_t { 1 } << std::min<std::size_t>(length, 63);
}

} // namespace

void HostPatternSet::insert(std::uint64_t hash, std::uint32_t entry, bool wildcard, std::size_t length)
{
    keyLengths_ |= lengthBit(length);
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = static_cast<std::size_t>((hash * kSeed) >> shift_);
    while (slots_[s].entry != 0)
        s = (s + 1) & mask;
    slots_[s] = { hash, entry, wildcard };
    // The same text can be both an exact and a starred key; the complement gives the two kinds
    // separate filter bits. mayContain must derive them identically.
    const std::uint64_t key = wildcard ? ~hash : hash;
    for (std::uint64_t bit : { key & filterMask_, (key >> 32) & filterMask_ })
        filter_[bit / 64] |= std::uint64_t { 1 } << (bit % 64);
}

bool HostPatternSet::mayContain(std::uint64_t hash, bool wildcard) const
{
    const std::uint64_t key = wildcard ? ~hash : hash;
    for (std::uint64_t bit : { key & filterMask_, (key >> 32) & filterMask_ })
        if (!(filter_[bit / 64] & (std::uint64_t { 1 } << (bit % 64))))
            return false;
    return true;
}

bool HostPatternSet::contains(const std::vector<std::string>& domains, std::uint64_t hash, bool wildcard, std::string_view text) const
{
    if (!(keyLengths_ & lengthBit(text.size())) || !mayContain(hash, wildcard))
        return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = static_cast<std::size_t>((hash * kSeed) >> shift_);; s = (s + 1) & mask) {
        const Slot& slot = slots_[s];
        if (slot.entry == 0)
            return false;
        if (slot.hash != hash || slot.wildcard != wildcard)
            continue;
        // Equal hashes do not prove equal texts, so the entry is compared, and on a mismatch the
        // probe goes on.
        std::string_view domain = domains[slot.entry - 1];
        if (wildcard)
            domain.remove_prefix(1);
        if (domain == text)
            return true;
    }
}

bool HostPatternSet::matchesAny(const std::vector<std::string>& domains, const HostTails& host) const
{
    const std::string_view text = host.host();
    if (contains(domains, host.tailHash(0), false, text))
        return true;
    // A "*" entry mostly matches at a label: those tails first, then the rest.
    for (std::size_t i = 0; i <= text.size(); i = text.find('.', i) + 1) {
        if (contains(domains, host.tailHash(i), true, text.substr(i)))
            return true;
        // Stops before npos + 1 wraps to 0 and restarts the loop.
        if (text.find('.', i) == std::string_view::npos)
            break;
    }
    // Tails that follow a dot were tried above. Reaching i == text.size() tries the empty tail,
    // which is how "*" matches.
    for (std::size_t i = 1; i <= text.size(); ++i)
        if (text[i - 1] != '.' && contains(domains, host.tailHash(i), true, text.substr(i)))
            return true;
    return false;
}

} // namespace velmora::engine
