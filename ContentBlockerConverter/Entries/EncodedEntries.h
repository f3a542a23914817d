#pragma once

#include "ContentBlockerConverter/Entries/BlockerEntry.h"
#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"
#include "ContentBlockerConverter/Support/Memory.h"
#include "ContentBlockerConverter/Support/SpillFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// Entries written as JSON as soon as they are made, for lists that no later
// pass changes: a streaming conversion keeps a few bytes of text per entry
// instead of a BlockerEntry and its strings.
//
// The text is kept in pieces of up to a mebibyte, each holding whole
// entries, so that it never moves once written: a growing list copies
// nothing, and lists filed on several threads are joined by handing over
// their pieces. A list may set its full pieces aside in a SpillFile, and
// then holds one small piece in memory however long it grows.
//
//   EncodedEntries list;
//   list.spillTo(spill);                   // optional; `spill` outlives list
//   list.append(entry);
//   list.forEachRun(list.size(), write);   // write(",{...},{...}", 2) per piece
class EncodedEntries {
public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }

    // From now on, each piece that fills up is written to `spill` and its
    // room reused for the next. A piece the spill cannot take stays here.
    void spillTo(SpillFile* spill) { spill_ = spill; }

    void append(const BlockerEntry& entry)
    {
        if (pieces_.empty() || pieces_.back().text.size() >= pieces_.back().closeAt)
            openPiece();
        std::string& text = pieces_.back().text;
        // Once a list has outgrown its first piece, the room ahead of its
        // text is made present a step at a time instead of a fault a page
        // (a spilling list reuses room that is present already).
        if (!spill_ && pieces_.size() > 1 && text.size() + kPresentMargin > present_ && present_ < text.capacity()) {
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
        for (Piece& piece : later.pieces_) {
            piece.firstEntry += offset;
            pieces_.push_back(std::move(piece));
        }
        if (!later.pieces_.empty())
            present_ = later.present_;
        later = EncodedEntries();
    }

    // Calls `visit(text, entries)` with the text of the first `count`
    // entries, in order, as runs of whole entries, each entry preceded by a
    // comma, and the number of entries in the run. Pieces set aside are read
    // back one at a time into one buffer.
    template <typename Visit>
    void forEachRun(std::size_t count, Visit&& visit) const
    {
        count = std::min(count, ends_.size());
        std::string buffer;
        for (std::size_t i = 0; i < pieces_.size() && pieces_[i].firstEntry < count; ++i) {
            const std::size_t end = endOfPiece(i, count);
            visit(textOf(pieces_[i], ends_[end - 1], buffer), end - pieces_[i].firstEntry);
        }
    }

    // Calls `visit(entry)` with the text of each of the first `count`
    // entries, without its comma, until `visit` returns false.
    template <typename Visit>
    void forEachEntry(std::size_t count, Visit&& visit) const
    {
        count = std::min(count, ends_.size());
        std::string buffer;
        for (std::size_t i = 0; i < pieces_.size() && pieces_[i].firstEntry < count; ++i) {
            const std::size_t end = endOfPiece(i, count);
            const std::string_view text = textOf(pieces_[i], ends_[end - 1], buffer);
            std::size_t start = 0;
            for (std::size_t index = pieces_[i].firstEntry; index < end; start = ends_[index++]) {
                if (!visit(text.substr(start + 1, ends_[index] - start - 1)))
                    return;
            }
        }
    }

    // The bytes forEachRun hands over for `count` entries.
    std::size_t textSize(std::size_t count) const
    {
        count = std::min(count, ends_.size());
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < pieces_.size() && pieces_[i].firstEntry < count; ++i)
            bytes += ends_[endOfPiece(i, count) - 1];
        return bytes;
    }

private:
    static constexpr std::size_t kFirstPieceBytes = 4 << 10;
    static constexpr std::size_t kPieceBytes = 1 << 20;
    // Small enough to stay in the cache while it is filled and written out.
    static constexpr std::size_t kSpilledPieceBytes = 64 << 10;

    struct Piece {
        std::string text; // empty once set aside
        std::size_t firstEntry; // index of its first entry in the list
        // Closed once it holds this much: the last eighth of its room takes
        // the entry that crosses the mark without moving the text.
        std::size_t closeAt;
        SpillFile* spill = nullptr; // where it was set aside, if it was
        std::uint64_t spillOffset = 0;
    };

    void openPiece()
    {
        std::string room;
        std::size_t bytes = kFirstPieceBytes;
        if (!pieces_.empty()) {
            // Small lists stay small: pieces double up to their full size.
            Piece& full = pieces_.back();
            bytes = std::min(spill_ ? kSpilledPieceBytes : kPieceBytes, 2 * full.text.capacity());
            if (spill_) {
                if (std::optional<std::uint64_t> offset = spill_->write(full.text)) {
                    full.spill = spill_;
                    full.spillOffset = *offset;
                    room = std::exchange(full.text, std::string());
                    room.clear();
                }
            }
        }
        pieces_.push_back(Piece { std::move(room), ends_.size(), bytes - bytes / 8 });
        pieces_.back().text.reserve(bytes);
        present_ = 0;
    }

    // One past the last of the first `count` entries that piece `index` holds.
    std::size_t endOfPiece(std::size_t index, std::size_t count) const
    {
        return index + 1 < pieces_.size() ? std::min(count, pieces_[index + 1].firstEntry) : count;
    }

    static std::string_view textOf(const Piece& piece, std::size_t bytes, std::string& buffer)
    {
        if (!piece.spill)
            return std::string_view(piece.text).substr(0, bytes);
        buffer.resize(bytes);
        piece.spill->read(piece.spillOffset, std::span(buffer.data(), bytes));
        return buffer;
    }

    static constexpr std::size_t kPresentStep = 128 << 10;
    static constexpr std::size_t kPresentMargin = 4 << 10;

    std::vector<Piece> pieces_;
    std::size_t present_ = 0; // bytes of the last piece made present
    std::vector<std::size_t> ends_; // where each entry ends in its piece
    SpillFile* spill_ = nullptr;
};

} // namespace velmora
