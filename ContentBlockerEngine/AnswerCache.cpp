#include "ContentBlockerEngine/AnswerCache.h"

#include <algorithm>

namespace velmora {

AnswerCache::AnswerCache(std::size_t capacity, std::size_t shardCount)
{
    shardCount = std::max<std::size_t>(1, std::min(shardCount, std::max<std::size_t>(1, capacity)));
    shardCapacity_ = std::max<std::size_t>(1, (capacity + shardCount - 1) / shardCount);
    shardStorage_ = std::make_unique<Shard[]>(shardCount);
    for (std::size_t i = 0; i < shardCount; ++i) {
        shards_.push_back(&shardStorage_[i]);
        shardStorage_[i].entries.reserve(shardCapacity_);
    }
}

AnswerCache::Shard& AnswerCache::shardFor(std::size_t hash) const
{
    // The low bits pick the bucket inside the shard's map; use the high ones.
    static_assert(sizeof(std::size_t) == 8);
    return *shards_[(hash >> 48) % shards_.size()];
}

AnswerCache::Answer AnswerCache::find(std::string_view key, std::size_t hash) const
{
    Shard& shard = shardFor(hash);
    std::lock_guard lock(shard.mutex);
    auto it = shard.entries.find(Key { key, hash });
    if (it == shard.entries.end())
        return nullptr;
    if (it->second != shard.order.begin())
        shard.order.splice(shard.order.begin(), shard.order, it->second);
    return it->second->answer;
}

void AnswerCache::insert(std::string_view key, std::size_t hash, Answer answer)
{
    Shard& shard = shardFor(hash);
    std::lock_guard lock(shard.mutex);
    if (auto it = shard.entries.find(Key { key, hash }); it != shard.entries.end()) {
        it->second->answer = std::move(answer);
        shard.order.splice(shard.order.begin(), shard.order, it->second);
        return;
    }
    if (shard.entries.size() >= shardCapacity_) {
        // The least recently used entry and its map node are reused for the new key.
        auto oldest = std::prev(shard.order.end());
        auto node = shard.entries.extract(Key { oldest->key, oldest->hash });
        oldest->key.assign(key);
        oldest->hash = hash;
        oldest->answer = std::move(answer);
        shard.order.splice(shard.order.begin(), shard.order, oldest);
        node.key() = Key { oldest->key, hash };
        shard.entries.insert(std::move(node));
        return;
    }
    shard.order.push_front(Entry { std::string(key), hash, std::move(answer) });
    shard.entries.emplace(Key { shard.order.front().key, hash }, shard.order.begin());
}

std::size_t AnswerCache::size() const
{
    std::size_t total = 0;
    for (const Shard* shard : shards_) {
        std::lock_guard lock(shard->mutex);
        total += shard->entries.size();
    }
    return total;
}

} // namespace velmora
