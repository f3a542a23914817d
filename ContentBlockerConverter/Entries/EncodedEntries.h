#pragma once

#include "ContentBlockerConverter/Entries/BlockerEntry.h"
#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"
#include "ContentBlockerConverter/Support/SpillFile.h"
#include "Text/Memory.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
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
// then holds one small piece in memory however long it grows. "site.*"
// domains are kept as their stems (BlockerEntryEncoder::HeldWildcards) and
// made into their hundred domains only as the text is handed out.
//
//   EncodedEntries list;
//   list.spillTo(spill);                   // optional; `spill` outlives list
//   list.append(entry);
//   list.forEachRun(list.size(), write);   // write(",{...},{...}", 2) per piece
class EncodedEntries {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // From now on, each piece that fills up is written to `spill` and its
    // room reused for the next. A piece the spill cannot take stays here.
    void spillTo(SpillFile* spill) { spill_ = spill; }
    // From now on, entries are counted and not written: for a list whose
    // text nobody reads. Before any append; forEachRun and forEachEntry
    // must not be called on it.
    void countOnly() { countsOnly_ = true; }

    // Throws std::length_error for an entry of 4 GiB or more.
    void append(const BlockerEntry& entry)
    {
        if (countsOnly_) {
            ++size_;
            return;
        }
        if (pieces_.empty() || pieces_.back().text.size() >= pieces_.back().closeAt)
            openPiece();
        Piece& piece = pieces_.back();
        std::string& text = piece.text;
        // Once a list has outgrown its first piece, the room ahead of its
        // text is made present a step at a time instead of a fault a page
        // (a spilling list reuses room that is present already).
        if (!spill_ && pieces_.size() > 1 && text.size() + kPresentMargin > present_ && present_ < text.capacity()) {
            const std::size_t step = std::min(kPresentStep, text.capacity() - present_);
            memory::prefault(text.data() + present_, step);
            present_ += step;
        }
        const std::size_t start = text.size();
        text.push_back(',');
        BlockerEntryEncoder::HeldWildcards held { piece.heldSuffixes };
        BlockerEntryEncoder::appendEntry(text, entry, held);
        if (text.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("an entry of 4 GiB or more");
        piece.ends.push_back(static_cast<std::uint32_t>(text.size()));
        if (held.growth > 0 || !piece.expandedEnds.empty()) {
            // Until now the piece held no stem: its text is its expanded text.
            if (piece.expandedEnds.empty())
                piece.expandedEnds.assign(piece.ends.begin(), piece.ends.end() - 1);
            const std::uint64_t expandedStart = piece.expandedEnds.empty() ? 0 : piece.expandedEnds.back();
            piece.expandedEnds.push_back(expandedStart + (text.size() - start) + held.growth);
            piece.heldSuffixes = held.suffixes;
        }
        ++size_;
    }

    // Appends the entries of `later` after these; `later` is left empty.
    void append(EncodedEntries&& later)
    {
        pieces_.insert(pieces_.end(), std::make_move_iterator(later.pieces_.begin()), std::make_move_iterator(later.pieces_.end()));
        size_ += later.size_;
        if (!later.pieces_.empty())
            present_ = later.present_;
        later = EncodedEntries();
    }

    // Room for the text handed out, for a caller that hands out several
    // lists in turn (forEachRun and forEachEntry take it as `reused`):
    // pieces set aside are read back into `spilled`, stems are made into
    // their domains in `expanded`.
    struct Buffers {
        std::string spilled;
        std::string expanded;
        std::optional<BlockerEntryEncoder::Expansion> expansion;

        const BlockerEntryEncoder::Expansion& expansionFor(const DomainList::Suffixes& suffixes)
        {
            if (!expansion || &expansion->suffixes() != &suffixes)
                expansion.emplace(suffixes);
            return *expansion;
        }
    };

    // Calls `visit(text, entries)` with the text of the first `count`
    // entries, in order, each entry preceded by a comma, in runs; `entries`
    // counts the entries that end in the run. A run ends at an entry's end,
    // except where stems are made into domains: there it may end inside one.
    template <typename Visit>
    void forEachRun(std::size_t count, Visit&& visit, Buffers* reused = nullptr) const
    {
        forEachPiece(count, reused, [&](const Piece& piece, std::string_view text, std::size_t entries, Buffers& buffers) {
            if (!piece.heldSuffixes) {
                visit(text, entries);
                return true;
            }
            // Made into runs of about kExpandedRunBytes, cut anywhere (inside
            // an entry too), so that the text handed out is still in the
            // cache and no room is made for a whole large entry; each run
            // counts the entries that end in it.
            std::string& expanded = buffers.expanded;
            std::size_t ended = 0;
            auto handOut = [&](std::size_t consumed) {
                const std::size_t first = ended;
                while (ended < entries && piece.ends[ended] <= consumed)
                    ++ended;
                visit(std::string_view(expanded), ended - first);
            };
            expanded.clear();
            expanded.reserve(2 * kExpandedRunBytes);
            buffers.expansionFor(*piece.heldSuffixes).append(expanded, text, kExpandedRunBytes, handOut);
            if (!expanded.empty())
                handOut(text.size());
            assert(ended == entries); // a run that ends with the text counts them all
            return true;
        });
    }

    // Calls `visit(entry)` with the text of each of the first `count`
    // entries, without its comma, until `visit` returns false.
    template <typename Visit>
    void forEachEntry(std::size_t count, Visit&& visit, Buffers* reused = nullptr) const
    {
        forEachPiece(count, reused, [&](const Piece& piece, std::string_view text, std::size_t entries, Buffers& buffers) {
            std::size_t start = 0;
            for (std::size_t i = 0; i < entries; start = piece.ends[i++]) {
                std::string_view entry = text.substr(start + 1, piece.ends[i] - start - 1);
                if (piece.heldSuffixes) {
                    buffers.expanded.clear();
                    buffers.expansionFor(*piece.heldSuffixes).append(buffers.expanded, entry);
                    entry = buffers.expanded;
                }
                if (!visit(entry))
                    return false;
            }
            return true;
        });
    }

    // The bytes forEachRun hands over for `count` entries.
    std::size_t textSize(std::size_t count) const
    {
        std::size_t bytes = 0;
        for (auto piece = pieces_.begin(); count > 0 && piece != pieces_.end(); ++piece) {
            const std::size_t entries = std::min(count, piece->ends.size());
            if (entries > 0)
                bytes += piece->heldSuffixes ? piece->expandedEnds[entries - 1] : piece->ends[entries - 1];
            count -= entries;
        }
        return bytes;
    }

private:
    static constexpr std::size_t kFirstPieceBytes = 4 << 10;
    static constexpr std::size_t kPieceBytes = 1 << 20;
    // Small enough to stay in the cache while it is filled and written out.
    static constexpr std::size_t kSpilledPieceBytes = 64 << 10;
    static constexpr std::size_t kExpandedRunBytes = 32 << 10;

    struct Piece {
        std::string text; // empty once set aside
        // Closed once it holds this much: the last eighth of its room takes
        // the entry that crosses the mark without moving the text.
        std::size_t closeAt;
        std::vector<std::uint32_t> ends; // where each of its entries ends
        // Once it holds a wildcard's stem: the suffixes the stems take, and
        // where each entry ends in the text made from it.
        const DomainList::Suffixes* heldSuffixes = nullptr;
        std::vector<std::uint64_t> expandedEnds;
        SpillFile* spill = nullptr; // where it was set aside, if it was
        std::uint64_t spillOffset = 0;
    };

    void openPiece()
    {
        std::string room;
        std::size_t bytes = kFirstPieceBytes;
        std::size_t expectedEntries = 0;
        if (!pieces_.empty()) {
            // Small lists stay small: pieces double up to their full size.
            Piece& full = pieces_.back();
            bytes = std::min(spill_ ? kSpilledPieceBytes : kPieceBytes, 2 * full.text.capacity());
            expectedEntries = full.ends.size() * bytes / std::max<std::size_t>(full.text.size(), 1);
            if (spill_) {
                if (std::optional<std::uint64_t> offset = spill_->write(full.text)) {
                    full.spill = spill_;
                    full.spillOffset = *offset;
                    room = std::exchange(full.text, std::string());
                    room.clear();
                }
            }
        }
        pieces_.push_back(Piece { std::move(room), bytes - bytes / 8, {}, nullptr, {} });
        pieces_.back().text.reserve(bytes);
        pieces_.back().ends.reserve(expectedEntries);
        present_ = 0;
    }

    // Calls `visitPiece(piece, text, entries, buffers)` for each piece that
    // holds some of the first `count` entries, with the text of the
    // `entries` of them it holds (read back when it was set aside), until
    // `visitPiece` returns false.
    template <typename VisitPiece>
    void forEachPiece(std::size_t count, Buffers* reused, VisitPiece&& visitPiece) const
    {
        assert(!countsOnly_);
        Buffers own;
        Buffers& buffers = reused ? *reused : own;
        for (auto piece = pieces_.begin(); count > 0 && piece != pieces_.end(); ++piece) {
            const std::size_t entries = std::min(count, piece->ends.size());
            count -= entries;
            if (!visitPiece(*piece, textOf(*piece, entries, buffers.spilled), entries, buffers))
                return;
        }
    }

    // The text of the first `entries` entries of `piece`.
    static std::string_view textOf(const Piece& piece, std::size_t entries, std::string& buffer)
    {
        const std::size_t bytes = entries > 0 ? piece.ends[entries - 1] : 0;
        if (!piece.spill)
            return std::string_view(piece.text).substr(0, bytes);
        buffer.resize(bytes);
        piece.spill->read(piece.spillOffset, std::span(buffer.data(), bytes));
        return buffer;
    }

    static constexpr std::size_t kPresentStep = 128 << 10;
    static constexpr std::size_t kPresentMargin = 4 << 10;

    std::vector<Piece> pieces_;
    std::size_t size_ = 0;
    std::size_t present_ = 0; // bytes of the last piece made present
    SpillFile* spill_ = nullptr;
    bool countsOnly_ = false;
};

} // namespace velmora
