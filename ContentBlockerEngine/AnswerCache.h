#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

// The engine's per-address answers: a bounded least-recently-used cache that
// several threads may use at once. Keys are spread over shards, each with
// its own lock and its own share of the capacity, so parallel lookups of
// different addresses seldom wait for each other.
class AnswerCache {
public:
    static constexpr std::size_t defaultCapacity = 4096;

    explicit AnswerCache(std::size_t capacity = defaultCapacity, std::size_t shardCount = 16);

    // The answer under `key`, which becomes the most recently used.
    std::optional<std::string> find(std::string_view key) const;
    // Stores (or replaces) the answer; the shard's least recently used
    // answer goes when the shard is full.
    void insert(std::string_view key, std::string answer);

    std::size_t size() const;
    std::size_t capacity() const { return shardCapacity_ * shards_.size(); }

private:
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
    };

    struct Entry {
        std::string key;
        std::string answer;
    };

    struct Shard {
        mutable std::mutex mutex;
        // Most recently used first.
        mutable std::list<Entry> order;
        std::unordered_map<std::string_view, std::list<Entry>::iterator, StringHash, std::equal_to<>> entries;
    };

    Shard& shardFor(std::string_view key, std::size_t hash) const;

    std::size_t shardCapacity_;
    std::unique_ptr<Shard[]> shardStorage_;
    std::vector<Shard*> shards_;
};

} // namespace velmora
