/*
 * Checks HostPatternSet against small lists whose answers are known, covering exact and starred
 * entries, long names, a lone "*" and repeats. Most cases go through expectMatches, which builds
 * one set per list and asks it about each host. Filler entries enlarge the table so that lookups
 * run among unrelated keys.
 */
#include "ContentBlockerEngine/HostPatternSet.h"

#include <gtest/gtest.h>

namespace velmora::engine {
namespace {

struct HostCase {
    const char* host;
    bool matches;
};

void expectMatches(const std::vector<std::string>& domains, const std::vector<HostCase>& cases)
{
    // The set stores indexes into the list, so this same list goes to matchesAny below.
    const HostPatternSet set(domains);
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(set.matchesAny(domains, HostTails(c.host)), c.matches);
    }
}

TEST(HostPatternSet, ExactEntriesAndSuffixEntries)
{
    std::vector<std::string> domains = { "*example.com", "news.org", "*.shop.net", "a.b.c" };
    for (int i = 0; i < 40; ++i)
        domains.push_back("filler" + std::to_string(i) + ".io");
    // "shop.net" fails because the key keeps its dot: ".shop.net" is 9 bytes and the host has 8.
    expectMatches(domains, {
        { "example.com", true },
        { "www.example.com", true },
        { "badexample.com", true }, // a suffix, not a domain boundary
        { "example.co", false },
        { "example.com.evil", false },
        { "news.org", true },
        { "www.news.org", false }, // no "*": exact only
        { "ews.org", false },
        { "x.shop.net", true },
        { "shop.net", false },
        { "a.b.c", true },
        { "filler17.io", true },
        { "filler40.io", false },
        { "", false },
    });
}

TEST(HostPatternSet, EntriesAndHostsOfAnyLength)
{
    // Tails are looked for only at the lengths the keys have; lengths from
    // 63 bytes on share one mark.
    const std::string longName(70, 'l');
    const std::string longerName(64, 'e');
    // The first two entries give keys of 78 and 68 bytes, which share the top length bit, so
    // length alone cannot tell them apart. "b.io" has 4 bytes, a length no key here has, and is
    // turned down before any probe.
    std::vector<std::string> domains = { "*" + longName + ".example", longerName + ".org", "*ab.io" };
    for (int i = 0; i < 12; ++i)
        domains.push_back("filler" + std::to_string(i) + ".io");
    const HostPatternSet set(domains);
    const struct {
        std::string host;
        bool matches;
    } cases[] = {
        { "www." + longName + ".example", true },
        { longName + ".example", true },
        { "x" + longName + "x.example", false },
        { longerName + ".org", true },
        { "x" + longerName + ".org", false }, // no "*": exact only
        { longerName + "e.org", false },
        { "b.io", false },
        { "ab.io", true },
        { longName + "ab.io", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(set.matchesAny(domains, HostTails(c.host)), c.matches);
    }
}

TEST(HostPatternSet, AStarAloneMatchesEveryHost)
{
    std::vector<std::string> domains(20, "unused.example");
    // Its starred key is the empty text, found at the empty tail that ends a host. The 20 equal
    // entries before it occupy a slot each.
    domains.push_back("*");
    expectMatches(domains, { { "anything.at.all", true }, { "x", true } });
}

TEST(HostPatternSet, RepeatedEntriesAndAStarredHostText)
{
    // "*a.com" as an exact text too: a host equal to the entry matches it.
    std::vector<std::string> domains(12, "same.org");
    // Filed as "*a.com" and as "a.com"; "ba.com" matches the second from its second byte, which
    // follows no dot.
    domains.push_back("*a.com");
    expectMatches(domains, { { "same.org", true }, { "*a.com", true }, { "ba.com", true }, { "a.co", false } });
}

} // namespace
} // namespace velmora::engine
