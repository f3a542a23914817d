#include "ContentBlockerEngine/AnswerCache.h"

#include <algorithm>

namespace velmora {

AnswerCache::AnswerCache(std::size_t capacity, std::size_t shardCount)
{
    shardCount = std::max<std::size_t>(1, std::min(shardCount, std::max<std::size_t>(1, capacity)));
    shardCapacity_ = std::max<std::size_t>(1, (capacity + shardCount - 1) / shardCount);
    shardStorage_ = std::make_unique<Shard[]>(shardCount);
    for (std::size_t i = 0; i < shardCount; ++i)
        shards_.push_back(&shardStorage_[i]);
}

AnswerCache::Shard& AnswerCache::shardFor(std::string_view, std::size_t hash) const
{
    // The low bits pick the bucket inside the shard's map; use the high ones.
    static_assert(sizeof(std::size_t) == 8);
    return *shards_[(hash >> 48) % shards_.size()];
}

std::optional<std::string> AnswerCache::find(std::string_view key) const
{
    std::size_t hash = StringHash {}(key);
    Shard& shard = shardFor(key, hash);
    std::lock_guard lock(shard.mutex);
    auto it = shard.entries.find(key);
    if (it == shard.entries.end())
        return std::nullopt;
    shard.order.splice(shard.order.begin(), shard.order, it->second);
    return it->second->answer;
}

void AnswerCache::insert(std::string_view key, std::string answer)
{
    std::size_t hash = StringHash {}(key);
    Shard& shard = shardFor(key, hash);
    std::lock_guard lock(shard.mutex);
    if (auto it = shard.entries.find(key); it != shard.entries.end()) {
        it->second->answer = std::move(answer);
        shard.order.splice(shard.order.begin(), shard.order, it->second);
        return;
    }
    if (shard.entries.size() >= shardCapacity_) {
        shard.entries.erase(shard.order.back().key);
        shard.order.pop_back();
    }
    shard.order.push_front(Entry { std::string(key), std::move(answer) });
    // The map's key views the list entry's own string, which never moves.
    shard.entries.emplace(shard.order.front().key, shard.order.begin());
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
