#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The engine's per-address answers: a bounded least-recently-used cache that
// several threads may use at once. Keys are spread over shards, each with
// its own lock and its own share of the capacity, so parallel lookups of
// different addresses seldom wait for each other.
//
// Answers are immutable and shared: a hit hands out the cached text itself
// (one reference count), never a copy.
//
//   AnswerCache cache;
//   cache.insert("https://a.com/", std::make_shared<const std::string>("{...}"));
//   AnswerCache::Answer hit = cache.find("https://a.com/");   // null when absent
class AnswerCache {
public:
    using Answer = std::shared_ptr<const std::string>;

    static constexpr std::size_t defaultCapacity = 4096;

    explicit AnswerCache(std::size_t capacity = defaultCapacity, std::size_t shardCount = 16);

    // The answer under `key`, which becomes the most recently used; null
    // when there is none.
    Answer find(std::string_view key) const { return find(key, hashOf(key)); }
    // Stores (or replaces) the answer; the shard's least recently used
    // answer goes when the shard is full.
    void insert(std::string_view key, Answer answer) { insert(key, hashOf(key), std::move(answer)); }

    // The same with the key's hashOf() worked out by the caller, once for
    // a find and the insert after it.
    static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view> {}(key); }
    Answer find(std::string_view key, std::size_t hash) const;
    void insert(std::string_view key, std::size_t hash, Answer answer);
    void insert(std::string_view key, std::string answer) { insert(key, std::make_shared<const std::string>(std::move(answer))); }

    std::size_t size() const;
    std::size_t capacity() const { return shardCapacity_ * shards_.size(); }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    struct Entry {
        std::string key;
        std::size_t hash = 0;
        Answer answer;
        std::uint32_t newer = kNone; // towards the most recently used
        std::uint32_t older = kNone;
    };

    // A place in a shard's index: the entry number + 1 (0 when empty) and
    // the low half of the entry's hash, so that a probe passes over other
    // keys, and an erasure moves them, without reading their entries.
    struct Slot {
        std::uint32_t entry = 0;
        std::uint32_t hashLow = 0;
    };

    // One shard: its entries in a fixed array, linked from the most to the
    // least recently used, and an open-addressing index over them, so that
    // a probe touches the slots and at most the entry it finds, and a full
    // shard reuses its oldest entry in place.
    struct Shard {
        mutable std::mutex mutex;
        mutable std::vector<Entry> entries;
        std::vector<Slot> slots;
        mutable std::uint32_t newest = kNone;
        mutable std::uint32_t oldest = kNone;

        std::size_t home(std::size_t hash) const { return hash & (slots.size() - 1); }
        // The slot that holds the entry for the key, or the empty slot where it would go.
        std::size_t slotOf(std::string_view key, std::size_t hash) const;
        // The slot that holds entry `index`, whose hash is `hash`.
        std::size_t slotOfEntry(std::uint32_t index, std::size_t hash) const;
        void unlink(std::uint32_t entry) const;
        void pushNewest(std::uint32_t entry) const;
        void eraseSlot(std::size_t slot);
    };

    Shard& shardFor(std::size_t hash) const;

    std::size_t shardCapacity_;
    std::unique_ptr<Shard[]> shardStorage_;
    std::vector<Shard*> shards_;
};

} // namespace velmora
