#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // A key with its hash, worked out once per call.
    struct Key {
        std::string_view text;
        std::size_t hash;
        friend bool operator==(const Key& a, const Key& b) { return a.hash == b.hash && a.text == b.text; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const { return key.hash; }
    };

    struct Entry {
        std::string key;
        std::size_t hash;
        Answer answer;
    };

    struct Shard {
        mutable std::mutex mutex;
        // Most recently used first.
        mutable std::list<Entry> order;
        // The keys view the list entries' own strings, which never move.
        std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> entries;
    };

    Shard& shardFor(std::size_t hash) const;

    std::size_t shardCapacity_;
    std::unique_ptr<Shard[]> shardStorage_;
    std::vector<Shard*> shards_;
};

} // namespace velmora
