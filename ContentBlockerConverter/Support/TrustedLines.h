#pragma once
// Which lines of a conversion's input come from a source the user or the
// project trusts to run code in pages.
//
//   TrustedLines::none()                    every line untrusted (the default)
//   TrustedLines::all()                     a trusted list on its own
//   TrustedLines::ranges({{0, 120}})        lists joined into one input, where
//                                           only the first 120 lines are trusted
//
// Only a trusted line may keep a raw script rule or a scriptlet that can
// rewrite what a page runs (see CosmeticRules/ScriptTrust.h); from any other
// line they are dropped and counted as errors.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace velmora {

class TrustedLines {
public:
    // Line indexes [begin, end), 0-based.
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    TrustedLines() = default;
    static TrustedLines none() { return {}; }
    static TrustedLines all() { return TrustedLines({ Range { 0, static_cast<std::size_t>(-1) } }); }
    static TrustedLines ranges(std::vector<Range> ranges) { return TrustedLines(std::move(ranges)); }

    bool contains(std::size_t lineIndex) const
    {
        return std::ranges::any_of(m_ranges, [&](const Range& range) { return range.begin <= lineIndex && lineIndex < range.end; });
    }
    bool isEmpty() const
    {
        return std::ranges::none_of(m_ranges, [](const Range& range) { return range.begin < range.end; });
    }

private:
    explicit TrustedLines(std::vector<Range> ranges) : m_ranges(std::move(ranges)) { }
    std::vector<Range> m_ranges;
};

} // namespace velmora
