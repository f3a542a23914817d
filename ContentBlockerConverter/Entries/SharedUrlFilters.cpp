#include "ContentBlockerConverter/Entries/SharedUrlFilters.h"

#include <algorithm>
#include <functional>
#include <string>

namespace velmora {
namespace {

bool isEscaped(std::string_view text, std::size_t at)
{
    std::size_t backslashes = 0;
    while (at > backslashes && text[at - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// Where the bracket that `close` (")" or "]") at `at` closes opens, going
// back; npos when none does.
std::size_t openingOf(std::string_view text, std::size_t at, char open, char close)
{
    std::size_t depth = 0;
    for (std::size_t i = at + 1; i-- > 0;) {
        if (isEscaped(text, i))
            continue;
        if (text[i] == close)
            ++depth;
        else if (text[i] == open && --depth == 0)
            return i;
    }
    return std::string_view::npos;
}

// The end of `filter` without what may match nothing at its end: "*" and
// "?" terms (atoms, classes, groups), one after another; a "+" ending it is
// read as none ("x+" matches where "x" does).
std::size_t endOfMatch(std::string_view filter)
{
    std::size_t end = filter.size();
    while (end >= 2 && !isEscaped(filter, end - 1)) {
        const char quantifier = filter[end - 1];
        if (quantifier == '+')
            return end - 1;
        if (quantifier != '*' && quantifier != '?')
            break;
        const std::size_t atom = end - 2;
        std::size_t begin = atom;
        if (isEscaped(filter, atom))
            begin = atom - 1;
        else if (filter[atom] == ')')
            begin = openingOf(filter, atom, '(', ')');
        else if (filter[atom] == ']')
            begin = openingOf(filter, atom, '[', ']');
        if (begin == std::string_view::npos)
            break;
        end = begin;
    }
    return end;
}

} // namespace

std::uint64_t urlFilterKey(std::string_view urlFilter)
{
    const std::size_t end = endOfMatch(urlFilter);
    std::size_t begin = 0;
    // A filter that is not anchored matches anywhere: a ".*" ahead of it
    // changes nothing.
    while (begin + 2 <= end && urlFilter.substr(begin, 2) == ".*")
        begin += 2;
    // The rest with its letters lowered and its groups opened ("(ab)?c" and
    // "ab?c" share a key, which only makes the limit stricter), hashed
    // whole: a pass of one byte a step with no chain between the steps.
    thread_local std::string canonical;
    canonical.resize(end - begin);
    char* out = canonical.data();
    for (std::size_t i = begin; i < end; ++i) {
        const char c = urlFilter[i];
        if (c == '\\') {
            *out++ = c;
            if (i + 1 < end)
                *out++ = urlFilter[++i];
            continue;
        }
        if (c == '(' || c == ')')
            continue;
        *out++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return std::hash<std::string_view> {}(std::string_view(canonical.data(), static_cast<std::size_t>(out - canonical.data())));
}

namespace {

// The group an element-hiding entry is merged into.
std::uint64_t groupOf(std::string_view urlFilter, std::string_view domain)
{
    return std::hash<std::string_view> {}(domain) ^ (std::hash<std::string_view> {}(urlFilter) * 0x9e3779b97f4a7c15ull);
}

// A merged entry: its key's slot in the top 16 bits, its group in the rest.
std::uint64_t mergedId(std::uint64_t slot, std::string_view urlFilter, std::string_view domain)
{
    return (slot << 48) | (groupOf(urlFilter, domain) & ((std::uint64_t(1) << 48) - 1));
}

} // namespace

void SharedUrlFilterTally::addMerged(std::uint64_t key, std::string_view urlFilter, std::string_view domain)
{
    merged_.push_back(mergedId(key % kSlots, urlFilter, domain));
}

void SharedUrlFilterTally::join(SharedUrlFilterTally&& later)
{
    for (std::size_t i = 0; i < kSlots; ++i)
        counts_[i] += later.counts_[i];
    merged_.insert(merged_.end(), later.merged_.begin(), later.merged_.end());
    later.merged_ = {};
}

bool SharedUrlFilterTally::mayExceed(std::size_t limit) const
{
    std::array<std::uint32_t, kSlots> counts = counts_;
    std::vector<std::uint64_t> merged = merged_;
    std::sort(merged.begin(), merged.end());
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    for (std::uint64_t id : merged)
        ++counts[id >> 48];
    return std::any_of(counts.begin(), counts.end(), [&](std::uint32_t count) { return count > limit; });
}

bool SharedUrlFilterQuota::take(std::uint64_t key)
{
    std::uint32_t& count = counts_[key];
    if (count >= kMaximumEntriesPerUrlFilter)
        return false;
    ++count;
    return true;
}

bool SharedUrlFilterQuota::takeMerged(std::uint64_t key, std::string_view urlFilter, std::string_view domain)
{
    const std::uint64_t id = groupOf(urlFilter, domain);
    if (merged_.contains(id))
        return true;
    if (!take(key))
        return false;
    merged_.insert(id);
    return true;
}

} // namespace velmora
