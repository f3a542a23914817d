#pragma once

#include "ContentBlockerConverter/Entries/BlockerEntry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velmora {

// Writes entries as the browser's content-blocker JSON: one line, no blanks
// outside values, keys in a fixed order, absent fields omitted.
//
//   {"trigger":{"url-filter":".*"},"action":{"type":"block"}}
//
// With a byte limit the array is cut at an entry boundary so that the whole
// text (brackets and commas included) stays within the limit; `count` tells
// how many entries (a prefix of the input) were written.
class BlockerEntryEncoder {
public:
    struct Result {
        std::string json;
        int count = 0;
    };

    Result encode(std::span<const BlockerEntry> entries, std::optional<std::int64_t> maxJsonSizeBytes = std::nullopt) const;

    // Appends the text of one entry (no separators) to `out`.
    static void appendEntry(std::string& out, const BlockerEntry& entry);
};

// The generic keyed form of an entry: pretty-printed JSON with sorted keys.
// This is the entry's text form in logs and test failures.
std::string describe(const BlockerEntry& entry);

} // namespace velmora
