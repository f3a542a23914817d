#pragma once

#include "ContentBlockerConverter/Entries/BlockerEntry.h"
#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"
#include "ContentBlockerConverter/Support/Memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Entries written as JSON as soon as they are made, for lists that no later
// pass changes: a streaming conversion keeps a few bytes of text per entry
// instead of a BlockerEntry and its strings.
//
// The text is kept in pieces of up to a mebibyte, each holding whole
// entries, so that it never moves once written: a growing list copies
// nothing, and lists filed on several threads are joined by handing over
// their pieces.
//
//   EncodedEntries list;
//   list.append(entry);
//   list.forEachRun(list.size(), write);   // write(",{...},{...}", 2) per piece
class EncodedEntries {
public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }

    void append(const BlockerEntry& entry)
    {
        if (pieces_.empty() || pieces_.back().text.size() >= pieces_.back().closeAt) {
            // Small lists stay small: pieces double up to their full size.
            const std::size_t bytes = pieces_.empty() ? kFirstPieceBytes : std::min(kPieceBytes, 2 * pieces_.back().text.capacity());
            pieces_.push_back(Piece { std::string(), ends_.size(), bytes - bytes / 8 });
            pieces_.back().text.reserve(bytes);
            present_ = 0;
        }
        std::string& text = pieces_.back().text;
        // Once a list has outgrown its first piece, the room ahead of its
        // text is made present a step at a time instead of a fault a page.
        if (pieces_.size() > 1 && text.size() + kPresentMargin > present_ && present_ < text.capacity()) {
            const std::size_t step = std::min(kPresentStep, text.capacity() - present_);
            memory::prefault(text.data() + present_, step);
            present_ += step;
        }
        text.push_back(',');
        BlockerEntryEncoder::appendEntry(text, entry);
        ends_.push_back(text.size());
    }

    // Appends the entries of `later` after these; `later` is left empty.
    void append(EncodedEntries&& later)
    {
        const std::size_t offset = ends_.size();
        ends_.insert(ends_.end(), later.ends_.begin(), later.ends_.end());
        for (Piece& piece : later.pieces_)
            pieces_.push_back(Piece { std::move(piece.text), piece.firstEntry + offset, piece.closeAt });
        if (!later.pieces_.empty())
            present_ = later.present_;
        later = EncodedEntries();
    }

    // Calls `visit(text, entries)` with the text of the first `count`
    // entries, in order, as runs of whole entries, each entry preceded by a
    // comma, and the number of entries in the run.
    template <typename Visit>
    void forEachRun(std::size_t count, Visit&& visit) const
    {
        count = std::min(count, ends_.size());
        for (std::size_t i = 0; i < pieces_.size() && pieces_[i].firstEntry < count; ++i) {
            const std::size_t end = i + 1 < pieces_.size() ? std::min(count, pieces_[i + 1].firstEntry) : count;
            visit(std::string_view(pieces_[i].text).substr(0, ends_[end - 1]), end - pieces_[i].firstEntry);
        }
    }

    // The bytes forEachRun hands over for `count` entries.
    std::size_t textSize(std::size_t count) const
    {
        std::size_t bytes = 0;
        forEachRun(count, [&](std::string_view run, std::size_t) { bytes += run.size(); });
        return bytes;
    }

    // Entry `index` without its comma.
    std::string_view entry(std::size_t index) const
    {
        const Piece& piece = *(std::upper_bound(pieces_.begin(), pieces_.end(), index,
                                   [](std::size_t wanted, const Piece& p) { return wanted < p.firstEntry; })
            - 1);
        const std::size_t start = index == piece.firstEntry ? 0 : ends_[index - 1];
        return std::string_view(piece.text).substr(start + 1, ends_[index] - start - 1);
    }

private:
    static constexpr std::size_t kFirstPieceBytes = 4 << 10;
    static constexpr std::size_t kPieceBytes = 1 << 20;

    struct Piece {
        std::string text;
        std::size_t firstEntry; // index of its first entry in the list
        // Closed once it holds this much: the last eighth of its room takes
        // the entry that crosses the mark without moving the text.
        std::size_t closeAt;
    };

    static constexpr std::size_t kPresentStep = 128 << 10;
    static constexpr std::size_t kPresentMargin = 4 << 10;

    std::vector<Piece> pieces_;
    std::size_t present_ = 0; // bytes of the last piece made present
    std::vector<std::size_t> ends_; // where each entry ends in its piece
};

} // namespace velmora
