/*
 * Checks flattenNestedClasses with tables of patterns: one for output that must match exactly, one
 * for refusals with their full message. Two RE2 matches then show why the rewriting is needed.
 */
#include "ContentBlockerEngine/NestedClasses.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

namespace velmora {
namespace {

TEST(NestedClasses, FlattensWhatTheRe2ReadingWouldSplit)
{
    struct Case {
        const char* pattern;
        const char* flattened;
    };
    // The rows that come back unchanged guard what must not count as nesting: named classes,
    // escaped brackets, a `]` right after the opening bracket, and a class that never closes.
    const Case cases[] = {
        { "[[x]]", "[x]" },
        { "a[b[cd]e]f", "a[bcde]f" },
        { "[^a[bc]]z", "[^abc]z" },
        { "[a[b[c]]]", "[abc]" },
        { "ad[s[0-9]]", "ad[s0-9]" },
        { "[[:digit:]]x", "[[:digit:]]x" },
        { R"(\[[x]\])", R"(\[[x]\])" },
        { R"([\[x]y)", R"([\[x]y)" },
        { "[]a]", "[]a]" },
        { "^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*example\\.org", "^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*example\\.org" },
        { "no class at all", "no class at all" },
        { "[unterminated", "[unterminated" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto flattened = flattenNestedClasses(c.pattern);
        // The fatal form ends the test here, before the next line would dereference a missing
        // value.
        ASSERT_TRUE(flattened.has_value()) << flattened.error();
        EXPECT_EQ(*flattened, c.flattened);
    }
    // The flattened class reads in RE2 as the nested one reads in ICU.
    EXPECT_TRUE(RE2::FullMatch("/a", RE2(*flattenNestedClasses("/[[ab]]"))));
    // Unflattened, RE2 takes `[[ab]` as the class and the last `]` as a literal, so `/a` lacks a
    // character.
    EXPECT_FALSE(RE2::FullMatch("/a", RE2("/[[ab]]")));
}

TEST(NestedClasses, RefusesNestingThatIsNoUnion)
{
    struct Case {
        const char* pattern;
        const char* error;
    };
    // The byte is the offset of the offending syntax: in `[[a-z]&&[^x]]` the inner class fills
    // bytes 1 to 5, so `&&` is at 6.
    const Case cases[] = {
        { "[a[^b]]", R"(a negated class inside a class, which RE2 cannot express at byte 2 of "[a[^b]]")" },
        { "[[a-z]&&[^x]]", R"(a set operation inside a class, which RE2 cannot express at byte 6 of "[[a-z]&&[^x]]")" },
        { "[[a-z]--[x]]", R"(a set operation inside a class, which RE2 cannot express at byte 6 of "[[a-z]--[x]]")" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto flattened = flattenNestedClasses(c.pattern);
        ASSERT_FALSE(flattened.has_value()) << *flattened;
        EXPECT_EQ(flattened.error(), c.error);
    }
}

} // namespace
} // namespace velmora
