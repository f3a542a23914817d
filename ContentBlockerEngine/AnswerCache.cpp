/*
 * Keeps a bounded set of answers in shards, each a hash index over an array of entries that also
 * form a recency list. A call picks the shard by the high bits of the hash, locks it and probes
 * the index by the low bits. A hit moves its entry to the newest end; an insert of a new key into
 * a full shard takes over the oldest entry. The Shard methods take no lock themselves, so find()
 * and insert() hold the mutex around them.
 */
#include "ContentBlockerEngine/AnswerCache.h"

#include <algorithm>
#include <bit>

namespace velmora {

AnswerCache::AnswerCache(std::size_t capacity, std::size_t shardCount)
{
    // At least one shard, and no more shards than entries. Rounding up per shard then turns 10
    // over 4 into 3 each.
    shardCount = std::max<std::size_t>(1, std::min(shardCount, std::max<std::size_t>(1, capacity)));
    shardCapacity_ = std::max<std::size_t>(1, (capacity + shardCount - 1) / shardCount);
    shardStorage_ = std::make_unique<Shard[]>(shardCount);
    for (std::size_t i = 0; i < shardCount; ++i) {
        shards_.push_back(&shardStorage_[i]);
        shardStorage_[i].entries.reserve(shardCapacity_);
        // At least twice as many slots as entries, so that a probe always reaches an empty slot
        // and ends; the power of two lets size - 1 serve as a mask. For 3 entries this makes 8
        // slots.
        shardStorage_[i].slots.assign(std::bit_ceil(shardCapacity_ * 2), Slot {});
    }
}

AnswerCache::Shard& AnswerCache::shardFor(std::size_t hash) const
{
    // The low bits pick the slot inside the shard; use the high ones.
    static_assert(sizeof(std::size_t) == 8);
    return *shards_[(hash >> 48) % shards_.size()];
}

std::size_t AnswerCache::Shard::slotOf(std::string_view key, std::size_t hash) const
{
    const std::size_t mask = slots.size() - 1;
    const auto hashLow = static_cast<std::uint32_t>(hash);
    for (std::size_t s = home(hash);; s = (s + 1) & mask) {
        const Slot& slot = slots[s];
        if (slot.entry == 0)
            return s;
        if (slot.hashLow != hashLow)
            continue;
        const Entry& entry = entries[slot.entry - 1];
        if (entry.hash == hash && entry.key == key)
            return s;
    }
}

std::size_t AnswerCache::Shard::slotOfEntry(std::uint32_t index, std::size_t hash) const
{
    const std::size_t mask = slots.size() - 1;
    std::size_t s = home(hash);
    // There is no stop at an empty slot: the entry must be in the index under this hash, or the
    // loop does not end.
    while (slots[s].entry != index + 1)
        s = (s + 1) & mask;
    return s;
}

void AnswerCache::Shard::unlink(std::uint32_t index) const
{
    // The entry must be linked: with both neighbours kNone it is taken for the sole one, and both
    // ends of the list are cleared.
    Entry& entry = entries[index];
    if (entry.newer != kNone)
        entries[entry.newer].older = entry.older;
    else
        newest = entry.older;
    if (entry.older != kNone)
        entries[entry.older].newer = entry.newer;
    else
        oldest = entry.newer;
    entry.newer = entry.older = kNone;
}

void AnswerCache::Shard::pushNewest(std::uint32_t index) const
{
    Entry& entry = entries[index];
    entry.newer = kNone;
    entry.older = newest;
    if (newest != kNone)
        entries[newest].newer = index;
    newest = index;
    if (oldest == kNone)
        oldest = index;
}

void AnswerCache::Shard::eraseSlot(std::size_t hole)
{
    // Linear probing without tombstones: later slots of the same run move
    // back into the hole when their home allows it.
    const std::size_t mask = slots.size() - 1;
    slots[hole] = Slot {};
    // The home of a slot follows from the low half of its hash (the index is
    // far smaller than 2^32 slots).
    for (std::size_t s = (hole + 1) & mask; slots[s].entry != 0; s = (s + 1) & mask) {
        const std::size_t wanted = home(slots[s].hashLow);
        // Whether `wanted` lies cyclically in (hole, s]: then the entry stays.
        const bool stays = hole <= s ? (hole < wanted && wanted <= s) : (hole < wanted || wanted <= s);
        if (stays)
            continue;
        slots[hole] = slots[s];
        slots[s] = Slot {};
        hole = s;
    }
}

AnswerCache::Answer AnswerCache::find(std::string_view key, std::size_t hash) const
{
    Shard& shard = shardFor(hash);
    // Even a hit may relink its entry, hence the exclusive lock in a const method. The shared
    // pointer is copied out before the lock is released, so a later eviction leaves the caller's
    // text alive.
    std::lock_guard lock(shard.mutex);
    const std::uint32_t slot = shard.slots[shard.slotOf(key, hash)].entry;
    if (slot == 0)
        return nullptr;
    const std::uint32_t index = slot - 1;
    if (shard.newest != index) {
        shard.unlink(index);
        shard.pushNewest(index);
    }
    return shard.entries[index].answer;
}

void AnswerCache::insert(std::string_view key, std::size_t hash, Answer answer)
{
    Shard& shard = shardFor(hash);
    std::lock_guard lock(shard.mutex);
    std::size_t s = shard.slotOf(key, hash);
    if (shard.slots[s].entry != 0) {
        const std::uint32_t index = shard.slots[s].entry - 1;
        shard.entries[index].answer = std::move(answer);
        shard.unlink(index);
        shard.pushNewest(index);
        return;
    }
    std::uint32_t index;
    if (shard.entries.size() < shardCapacity_) {
        index = static_cast<std::uint32_t>(shard.entries.size());
        shard.entries.emplace_back();
    } else {
        // The least recently used entry makes room and is reused in place.
        index = shard.oldest;
        // Finding the slot needs the old hash, so this comes before the entry is overwritten
        // below.
        shard.eraseSlot(shard.slotOfEntry(index, shard.entries[index].hash));
        shard.unlink(index);
        s = shard.slotOf(key, hash); // the erasure may have moved the run
    }
    Entry& entry = shard.entries[index];
    entry.key.assign(key);
    entry.hash = hash;
    entry.answer = std::move(answer);
    shard.slots[s] = { index + 1, static_cast<std::uint32_t>(hash) };
    shard.pushNewest(index);
}

std::size_t AnswerCache::size() const
{
    std::size_t total = 0;
    for (const Shard* shard : shards_) {
        // Shards are locked one after another, so while other threads insert, the sum need not
        // match any single moment.
        std::lock_guard lock(shard->mutex);
        total += shard->entries.size();
    }
    return total;
}

} // namespace velmora
