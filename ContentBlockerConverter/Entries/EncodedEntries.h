#pragma once

#include "ContentBlockerConverter/Entries/BlockerEntry.h"
#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Entries written as JSON as soon as they are made, for lists that no later
// pass changes: a streaming conversion keeps a few bytes of text per entry
// instead of a BlockerEntry and its strings.
//
//   EncodedEntries list;
//   list.append(entry);                 // text: ",{...}"
//   list.entry(0);                      // "{...}"
class EncodedEntries {
public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }

    void reserve(std::size_t entries, std::size_t bytes)
    {
        ends_.reserve(entries);
        text_.reserve(bytes);
    }

    void append(const BlockerEntry& entry)
    {
        text_.push_back(',');
        BlockerEntryEncoder::appendEntry(text_, entry);
        ends_.push_back(text_.size());
    }

    // Entry `index` without its comma.
    std::string_view entry(std::size_t index) const
    {
        const std::size_t start = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(text_).substr(start + 1, ends_[index] - start - 1);
    }

    // The first `count` entries, each preceded by a comma.
    std::string_view prefix(std::size_t count) const
    {
        return std::string_view(text_).substr(0, count == 0 ? 0 : ends_[count - 1]);
    }

    // Adds `other`'s entries after these.
    void append(const EncodedEntries& other)
    {
        const std::size_t offset = text_.size();
        text_.append(other.text_);
        ends_.reserve(ends_.size() + other.ends_.size());
        for (std::size_t end : other.ends_)
            ends_.push_back(offset + end);
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

} // namespace velmora
