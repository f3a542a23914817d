#include "ContentBlockerConverter/Entries/SharedUrlFilters.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

TEST(SharedUrlFilters, FiltersThatMatchAtTheSamePlaceShareAKey)
{
    // Each pair was measured with the browser's compiler: 32,768 entries of
    // each, with a domain each, abort it together (or, for the pairs that
    // differ, compile).
    struct Case {
        const char* first;
        const char* second;
        bool shared;
    };
    const Case cases[] = {
        { "ads", "ads", true },
        { R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads\.example[/:&?]?)", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads\.example[/:&?]?.*)", true },
        { R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads\.example)", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads\.exampl(e)[/:&?]?)", true },
        { "ads", "ads(a)?", true },
        { "ads", "ads(b)*", true },
        { "ads", "ads(bc)?(d)?[x]*", true },
        { "ads", ".*ads", true },
        { "ads", ".*.*ads.*", true },
        { "ads", "(a)(d)(s)", true },
        { "ads", "((ad))s", true },
        { "ads", "ADS", true },
        { "ads", "ads+", true },
        { "ads", "(ads)+", true },
        { ".*", "", true },
        { ".*", ".*(x)?", true },
        { "ads", "^ads", false },
        { "ads", "ads.*a", false },
        { "ads", "ads\\.example", false },
        { "ads", "(ads)?x", false },
        { "a.*b", "a.*c", false },
        { R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads\.example[/:&?]?)", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads\.example\.org[/:&?]?)", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        EXPECT_EQ(urlFilterKey(c.first) == urlFilterKey(c.second), c.shared);
    }
    // Broken filters never reach the browser, but their keys are made all
    // the same.
    for (const char* broken : { "(", ")", "a)b(", "[", "[a\\", "\\", "*", "?+", "(a)*)" })
        urlFilterKey(broken);
}

TEST(SharedUrlFilters, TheTallyCountsFromAboveAndTheQuotaExactly)
{
    const std::uint64_t key = urlFilterKey("ads");
    const std::uint64_t other = urlFilterKey("banner");
    SharedUrlFilterTally tally;
    SharedUrlFilterTally later;
    SharedUrlFilterQuota quota;
    for (std::size_t i = 0; i < kMaximumEntriesPerUrlFilter; ++i) {
        (i % 2 ? tally : later).add(key);
        EXPECT_TRUE(quota.take(key));
        // Entries merged per domain count once a domain.
        tally.addMerged(other, ".*", "example.org");
        later.addMerged(other, ".*", "example.org");
        EXPECT_TRUE(quota.takeMerged(other, ".*", "example.org"));
    }
    tally.join(std::move(later));
    EXPECT_FALSE(tally.mayExceed(kMaximumEntriesPerUrlFilter));
    EXPECT_TRUE(tally.mayExceed(kMaximumEntriesPerUrlFilter - 1));
    tally.add(key);
    EXPECT_TRUE(tally.mayExceed(kMaximumEntriesPerUrlFilter));
    EXPECT_FALSE(quota.take(key));
    EXPECT_TRUE(quota.takeMerged(other, ".*", "example.org"));
    // The domains merged with `other` and the entries of `key` are apart.
    for (std::size_t i = 1; i < kMaximumEntriesPerUrlFilter; ++i)
        EXPECT_TRUE(quota.takeMerged(other, ".*", "d" + std::to_string(i) + ".example"));
    EXPECT_FALSE(quota.takeMerged(other, ".*", "last.example"));
    EXPECT_TRUE(quota.takeMerged(other, ".*", "d1.example"));
    // Filters of one key are merged apart: each is an entry of its own.
    EXPECT_FALSE(quota.takeMerged(other, ".*(x)?", "d1.example"));
}

} // namespace
} // namespace velmora
