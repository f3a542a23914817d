/*
 * Checks the cache's eviction order, its sharing of texts, its rounding of capacities and its use
 * from several threads. Tests that depend on which key is evicted ask for a single shard, so that
 * the keys compete for the same entries whatever their hashes. A long random run compares the
 * cache with a plain list, and the threaded test checks just what holds for any interleaving.
 */
#include "ContentBlockerEngine/AnswerCache.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <list>
#include <random>
#include <thread>

namespace velmora {
namespace {

std::optional<std::string> found(const AnswerCache& cache, std::string_view key)
{
    // This lookup counts as a use, so calling the helper changes which key is evicted next. A miss
    // becomes nullopt, distinct from an empty answer.
    AnswerCache::Answer answer = cache.find(key);
    return answer ? std::optional(*answer) : std::nullopt;
}

TEST(AnswerCache, EvictsTheLeastRecentlyUsed)
{
    AnswerCache cache(2, 1);
    cache.insert("a", "A");
    cache.insert("b", "B");
    EXPECT_EQ(found(cache, "a"), "A"); // a is now the most recent
    cache.insert("c", "C");          // b goes
    EXPECT_EQ(found(cache, "b"), std::nullopt);
    EXPECT_EQ(found(cache, "a"), "A");
    EXPECT_EQ(found(cache, "c"), "C");
    EXPECT_EQ(cache.size(), 2u);
}

TEST(AnswerCache, HitsShareTheCachedText)
{
    AnswerCache cache(2, 1);
    cache.insert("a", "A");
    AnswerCache::Answer first = cache.find("a");
    cache.insert("b", "B");
    cache.insert("c", "C"); // a goes; the answer handed out stays valid
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, "A");
    EXPECT_EQ(cache.find("a"), nullptr);
    cache.insert("a", first);
    // Storing the pointer again keeps the same text object, so the addresses agree and not just
    // the contents.
    EXPECT_EQ(cache.find("a").get(), first.get());
    EXPECT_EQ(cache.find("c").get(), cache.find("c").get());
}

TEST(AnswerCache, ReplacingRefreshesTheEntry)
{
    AnswerCache cache(2, 1);
    cache.insert("a", "A");
    cache.insert("b", "B");
    cache.insert("a", "A2"); // replaced and most recent: b goes next
    cache.insert("c", "C");
    EXPECT_EQ(found(cache, "a"), "A2");
    EXPECT_EQ(found(cache, "b"), std::nullopt);
    EXPECT_EQ(cache.size(), 2u);
}

TEST(AnswerCache, CapacityIsSharedByTheShards)
{
    struct Case {
        std::size_t capacity;
        std::size_t shards;
        std::size_t effective;
    };
    const std::vector<Case> cases = {
        { 4096, 16, 4096 },
        { 10, 4, 12 }, // rounded up to whole shards
        { 2, 16, 2 },  // never more shards than entries
        { 0, 16, 1 },  // at least one entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.capacity) + " over " + std::to_string(c.shards));
        AnswerCache cache(c.capacity, c.shards);
        EXPECT_EQ(cache.capacity(), c.effective);
        for (int i = 0; i < 100; ++i)
            cache.insert("key" + std::to_string(i), "v");
        // Only an upper bound: the 100 keys may spread unevenly and leave a shard short of its
        // share.
        EXPECT_LE(cache.size(), c.effective);
    }
}

TEST(AnswerCache, AgreesWithAPlainLeastRecentlyUsedList)
{
    // Many keys through a small shard: every eviction and every move of the
    // index is checked against the obvious list.
    AnswerCache cache(13, 1);
    std::list<std::pair<std::string, std::string>> model; // most recent first
    // The fixed seed repeats the same steps in each run; 40 possible keys for 13 places keep
    // evictions coming.
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        const std::string key = "k" + std::to_string(random() % 40);
        auto it = std::find_if(model.begin(), model.end(), [&](const auto& entry) { return entry.first == key; });
        if (random() % 2 == 0) {
            SCOPED_TRACE(step);
            std::optional<std::string> expected;
            if (it != model.end()) {
                expected = it->second;
                model.splice(model.begin(), model, it);
            }
            ASSERT_EQ(found(cache, key), expected);
        } else {
            const std::string answer = key + "@" + std::to_string(step);
            cache.insert(key, answer);
            // A replaced key leaves its old place first, so that the list holds it once and its
            // length counts distinct keys.
            if (it != model.end())
                model.erase(it);
            model.emplace_front(key, answer);
            if (model.size() > 13)
                model.pop_back();
        }
    }
    EXPECT_EQ(cache.size(), model.size());
}

TEST(AnswerCache, SeveralThreadsAtOnce)
{
    AnswerCache cache(64, 4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 2000; ++i) {
                // 7 and 100 share no factor, so each thread goes through all 100 keys, shifted by
                // its number; that is more than the 64 places, so evictions happen too.
                std::string key = "k" + std::to_string((i * 7 + t) % 100);
                // Two threads may miss the same key and both insert it; the second replaces the
                // first with an equal text, so the check holds whoever wrote last.
                if (AnswerCache::Answer answer = cache.find(key))
                    EXPECT_EQ(*answer, "v" + key);
                else
                    cache.insert(key, "v" + key);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(cache.size(), 64u);
}

} // namespace
} // namespace velmora
