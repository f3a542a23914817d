#pragma once

#include "ContentBlockerConverter/Entries/BlockerEntry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

    // Builds one array entry by entry, for callers whose entries sit in
    // several lists (the distributor) and should not be copied into one.
    //
    //   BlockerEntryEncoder::Writer writer(limit, BlockerEntryEncoder::estimatedSize(first) + ...);
    //   for (const BlockerEntry& entry : first)
    //       if (!writer.append(entry)) break;
    //   Result result = std::move(writer).finish();
    //
    // Given a sink, the writer hands the text over in runs as it goes (and
    // at finish) instead of holding it, and the result's `json` stays empty.
    // Nothing is handed over while the array holds no entry, so a caller can
    // write something else in place of an empty array.
    using TextSink = std::function<void(std::string_view text)>;
    class Writer {
    public:
        // `sizeHint`: expected bytes of output, used to reserve the buffer once.
        explicit Writer(std::optional<std::int64_t> maxJsonSizeBytes, std::size_t sizeHint = 0, const TextSink* sink = nullptr);

        // Appends one entry, or the text appendEntry wrote for one (an
        // entry of EncodedEntries). Returns false, writing nothing, when the
        // entry would take the text past the byte limit; the array is then
        // full and every later call returns false too.
        bool append(const BlockerEntry& entry);
        bool append(std::string_view encodedEntry);
        // Appends `count` entries already written by appendEntry, each
        // preceded by a comma (",{...},{...}"), in one go. Only for a writer
        // without a byte limit. A run may end inside an entry, which the
        // next run completes: `count` counts the entries that end in it.
        void appendEncodedRun(std::string_view entries, int count);
        bool isFull() const { return full_; }
        int count() const { return count_; }
        // Closes the array.
        Result finish() &&;

    private:
        // append(), with `writeEntry(out)` writing the entry's text.
        template <typename WriteEntry>
        bool appendWith(WriteEntry&& writeEntry);
        // Whether the text with one more byte (the closing bracket) is
        // past the byte limit.
        bool overLimit() const;
        // Hands a full buffer to the sink.
        void flushIfFull();
        // Makes the next stretch of reserved room present once the text has
        // grown past a step from `before` bytes.
        void makeRoomPresent(std::size_t before);

        std::string out_;
        const TextSink* sink_;
        std::size_t handedOver_ = 0; // bytes given to the sink
        std::optional<std::int64_t> maxJsonSizeBytes_;
        int count_ = 0;
        bool runBegun_ = false; // an entry's text was appended by a run
        bool full_ = false;
    };

    Result encode(std::span<const BlockerEntry> entries, std::optional<std::int64_t> maxJsonSizeBytes = std::nullopt) const;

    // Appends the text of one entry (no separators) to `out`.
    static void appendEntry(std::string& out, const BlockerEntry& entry);

    // Text to be stored a while before it is written out can hold each
    // "site.*" domain back: appendEntry(out, entry, held) writes it as its
    // stem between two marker bytes (JSON text holds no raw control byte)
    // instead of the hundred domains it stands for, and an Expansion later
    // writes what appendEntry(out, entry) would have.
    //
    //   BlockerEntryEncoder::HeldWildcards held;
    //   BlockerEntryEncoder::appendEntry(stored, entry, held);
    //   ...
    //   if (held.suffixes)
    //       BlockerEntryEncoder::Expansion(*held.suffixes).append(out, stored);
    struct HeldWildcards {
        // The suffixes of the stems held: those of the first list held
        // back. A list with other suffixes is written out in full.
        const DomainList::Suffixes* suffixes = nullptr;
        // Bytes the text grows by when expanded, added up.
        std::uint64_t growth = 0;
    };
    static void appendEntry(std::string& out, const BlockerEntry& entry, HeldWildcards& held);

    // Writes held stems out with one set of suffixes, prepared once for
    // many texts: each suffix with the quotes and comma after it, so that
    // a domain is two moves.
    class Expansion {
    public:
        explicit Expansion(const DomainList::Suffixes& suffixes);
        const DomainList::Suffixes& suffixes() const { return suffixes_; }
        // Appends `text`, any part of what appendEntry wrote with `held`
        // that cuts no stem, with the stems made into their domains.
        void append(std::string& out, std::string_view text) const;
        // The same, handing `out` to `handOut(consumed)` and clearing it
        // whenever it holds `runBytes` or more, wherever that falls (inside
        // a domain list, say); `consumed` is how much of `text` it stands
        // for. What is left stays in `out`.
        void append(std::string& out, std::string_view text, std::size_t runBytes,
            const std::function<void(std::size_t consumed)>& handOut) const;

    private:
        const DomainList::Suffixes& suffixes_;
        std::string tails_; // each suffix followed by ",\"", back to back
        std::vector<std::size_t> tailEnds_;
        // The same tails in 16 bytes each, when every one fits.
        std::vector<std::array<char, 16>> paddedTails_;
    };

    // Encoded size of `entries` with their separators, for reserving output
    // buffers. Exact for up to 256 entries unless values need escaping (then
    // a few bytes short); longer lists are estimated generously from 256 samples.
    static std::size_t estimatedSize(std::span<const BlockerEntry> entries);
};

// The generic keyed form of an entry: pretty-printed JSON with sorted keys.
// This is the entry's text form in logs and test failures.
std::string describe(const BlockerEntry& entry);

} // namespace velmora
