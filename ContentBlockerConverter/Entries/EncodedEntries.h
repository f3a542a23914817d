#pragma once

#include "ContentBlockerConverter/Entries/BlockerEntry.h"
#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Entries written as JSON as soon as they are made, for lists that no later
// pass changes: a streaming conversion keeps a few bytes of text per entry
// instead of a BlockerEntry and its strings. The text of the largest list
// can become the output itself (takeText), so it is never copied.
//
//   EncodedEntries list;
//   list.append(entry);
//   list.text(list.size());             // ",{...},{...}"
class EncodedEntries {
public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }

    // Room for `bytes` of text. Capacity that stays unused is never
    // touched, so a generous guess costs address space only.
    void reserve(std::size_t bytes) { text_.reserve(bytes); }

    void append(const BlockerEntry& entry)
    {
        text_.push_back(',');
        BlockerEntryEncoder::appendEntry(text_, entry);
        ends_.push_back(text_.size());
    }

    // The first `count` entries, each preceded by a comma.
    std::string_view text(std::size_t count) const { return std::string_view(text_).substr(0, count == 0 ? 0 : ends_[count - 1]); }

    // Entry `index` without its comma.
    std::string_view entry(std::size_t index) const
    {
        const std::size_t start = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(text_).substr(start + 1, ends_[index] - start - 1);
    }

    // Hands over the text of all entries; the list is empty afterwards.
    std::string takeText()
    {
        ends_ = {};
        return std::move(text_);
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_; // where each entry ends in text_
};

} // namespace velmora
