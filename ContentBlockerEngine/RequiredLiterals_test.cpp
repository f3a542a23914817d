/*
 * Checks literalsEveryMatchHolds from two sides. A table pins the exact runs for chosen patterns,
 * including those that must yield nothing; then RE2 serves as the judge, and each address it
 * matches has to contain every run returned. The second test alone would pass if no runs were
 * returned at all.
 */
#include "ContentBlockerEngine/RequiredLiterals.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace velmora::engine {
namespace {

using List = std::vector<std::string>;

TEST(LiteralsEveryMatchHolds, OnlyWhatCanBeToldForCertain)
{
    struct Case {
        const char* name;
        const char* pattern;
        List literals;
    };
    // In "ads{2,3}x" the count belongs to the "s" alone, so "ad" stays and "x" starts a new run. A
    // "+" still demands one occurrence, which keeps the "b" of "ab+c?d".
    const std::vector<Case> cases = {
        { "converter form", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*hqq\..*([\/:&\?].*)?$)", { "://", "hqq." } },
        { "quantified characters are left out", "ab+c?d", { "ab", "d" } },
        { "counted repetition", "ads{2,3}x", { "ad", "x" } },
        { "flags change what a literal matches", "(?i)ads", {} },
        { "alternation inside a group", "(a|b)cde", {} },
        { "letter escape", R"(\x41ds)", {} },
        { "digit class", R"(ad\d+s)", {} },
        { "escaped parenthesis in an optional group", R"((a\)b)?c)", {} },
        { "escaped bracket", R"(a\[b)", {} },
        { "nothing literal", ".*", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(literalsEveryMatchHolds(c.pattern), c.literals);
    }
}

// Whatever an expression matches holds every literal said to be required.
TEST(LiteralsEveryMatchHolds, NoMatchLacksALiteral)
{
    // "b{0}c" matches a bare "c", so a returned "b" would fail here; "(ads)?x/y" does the same for
    // an optional group.
    const List patterns = {
        R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*example\.com\/ads)", "ads?x", "(ads)?x/y", "a[b]]c", "x.y+z", "^https://a\\.b/c$", "b{0}c", "(x)+yz",
        "a[[bc]]d", "q*r", R"(a\/b\.c)", "[^/]+/ad",
    };
    const List addresses = {
        "https://example.com/ads", "https://sub.example.com/ads/x", "https://x.org/adx", "https://x.org/x/y", "https://x.org/adsx/y", "ac", "a]c",
        "xyz", "x.yyz", "https://a.b/c", "c", "bc", "xyz", "xxyz", "abd", "acd", "r", "qqr", "a/b.c", "a/bxc", "/ad", "x/ad",
    };
    for (const std::string& pattern : patterns) {
        SCOPED_TRACE(pattern);
        RE2 expression(pattern, RE2::Quiet);
        ASSERT_TRUE(expression.ok());
        const List literals = literalsEveryMatchHolds(pattern);
        for (const std::string& address : addresses) {
            // The match is unanchored, like the search for the literal; an address that does not
            // match proves nothing.
            if (!RE2::PartialMatch(address, expression))
                continue;
            for (const std::string& literal : literals)
                EXPECT_NE(address.find(literal), std::string::npos) << address << " lacks " << literal;
        }
    }
}

} // namespace
} // namespace velmora::engine
