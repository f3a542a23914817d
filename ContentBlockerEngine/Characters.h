#pragma once

#include "Text/Text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace velmora::engine {

// User-perceived characters (grapheme clusters) for the index's windows.
// Addresses and shortcuts are almost always ASCII without CR LF, where a
// character is a byte; only other texts go through ICU.

inline bool isPlainAscii(std::string_view text)
{
    return text::isAscii(text) && text.find("\r\n") == std::string_view::npos;
}

// Byte offsets of every character start, followed by text.size().
void characterBoundaries(std::string_view text, std::vector<std::size_t>& boundaries);

// Byte offset where the second character starts (text.size() for a text of
// at most one character).
std::size_t firstCharacterEnd(std::string_view text);

// Calls fn(window) for every run of `length` consecutive characters, from
// the first character on; nothing when the text is shorter than `length`
// characters. Returns the text's length in characters.
template <typename Fn>
std::size_t forEachCharacterWindow(std::string_view text, std::size_t length, Fn&& fn)
{
    if (isPlainAscii(text)) {
        if (length == 0 || text.size() < length)
            return text.size();
        for (std::size_t p = 0; p + length <= text.size(); ++p)
            fn(text.substr(p, length));
        return text.size();
    }
    std::vector<std::size_t> boundaries;
    characterBoundaries(text, boundaries);
    const std::size_t count = boundaries.size() - 1;
    if (length == 0 || count < length)
        return count;
    for (std::size_t p = 0; p + length <= count; ++p)
        fn(text.substr(boundaries[p], boundaries[p + length] - boundaries[p]));
    return count;
}

// Decodes the scalar at `offset` and advances past it; an ill-formed
// sequence reads as U+FFFD.
char32_t nextScalar(std::string_view text, std::size_t& offset);

} // namespace velmora::engine
