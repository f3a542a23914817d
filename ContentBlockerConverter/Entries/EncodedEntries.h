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
// instead of a BlockerEntry and its strings. The text sits in chunks of
// about a megabyte, each holding whole entries, so that it never has to be
// copied to grow and can be handed back chunk by chunk once written out.
//
//   EncodedEntries list;
//   list.append(entry);
//   list.forEachRun(list.size(), [&](std::string_view run, std::size_t count) { ... }); // ",{...},{...}"
class EncodedEntries {
public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }

    void append(const BlockerEntry& entry)
    {
        if (chunks_.empty() || chunks_.back().text.size() >= kChunkBytes)
            startChunk();
        Chunk& chunk = chunks_.back();
        chunk.text.push_back(',');
        BlockerEntryEncoder::appendEntry(chunk.text, entry);
        ends_.push_back(static_cast<std::uint32_t>(chunk.text.size()));
        ++chunk.count;
    }

    // Bytes of the first `count` entries, with their commas.
    std::size_t textSize(std::size_t count) const
    {
        std::size_t bytes = 0;
        std::size_t first = 0;
        for (const Chunk& chunk : chunks_) {
            if (count <= first)
                break;
            const std::size_t take = std::min(chunk.count, count - first);
            bytes += ends_[first + take - 1];
            first += chunk.count;
        }
        return bytes;
    }

    // Calls visit(run, n) for the first `count` entries in a few runs, each
    // run `n` whole entries, each entry preceded by a comma.
    template <typename Visit>
    void forEachRun(std::size_t count, Visit&& visit) const
    {
        std::size_t first = 0;
        for (const Chunk& chunk : chunks_) {
            if (count <= first)
                return;
            const std::size_t take = std::min(chunk.count, count - first);
            visit(std::string_view(chunk.text).substr(0, ends_[first + take - 1]), take);
            first += chunk.count;
        }
    }

    // Calls visit(entry) for each of the first `count` entries (without its
    // comma) until visit returns false.
    template <typename Visit>
    void forEachEntry(std::size_t count, Visit&& visit) const
    {
        std::size_t index = 0;
        for (const Chunk& chunk : chunks_) {
            std::size_t start = 0;
            for (std::size_t i = 0; i < chunk.count; ++i, ++index) {
                if (index == count)
                    return;
                const std::size_t end = ends_[index];
                if (!visit(std::string_view(chunk.text).substr(start + 1, end - start - 1)))
                    return;
                start = end;
            }
        }
    }

    // Hands the text back; the list is empty afterwards.
    void clear()
    {
        chunks_ = {};
        ends_ = {};
    }

    // forEachRun over every entry, handing each chunk back as soon as it
    // has been visited; the list is empty afterwards.
    template <typename Visit>
    void drain(Visit&& visit)
    {
        std::size_t first = 0;
        for (Chunk& chunk : chunks_) {
            if (chunk.count > 0)
                visit(std::string_view(chunk.text).substr(0, ends_[first + chunk.count - 1]), chunk.count);
            first += chunk.count;
            std::string().swap(chunk.text);
        }
        clear();
    }

private:
    static constexpr std::size_t kChunkBytes = 1 << 20;

    struct Chunk {
        std::string text;
        std::size_t count = 0;
    };

    void startChunk()
    {
        chunks_.emplace_back();
        // The first chunk grows as needed, so that short lists stay small.
        if (chunks_.size() > 1)
            chunks_.back().text.reserve(kChunkBytes + kChunkBytes / 8);
    }

    std::vector<Chunk> chunks_;
    std::vector<std::uint32_t> ends_; // where each entry ends in its chunk
};

} // namespace velmora
