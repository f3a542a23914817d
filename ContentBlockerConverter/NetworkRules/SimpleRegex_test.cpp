/*
 * Pins createRegexText() to its exact output text rather than to what the expressions match, so a
 * changed translation constant shows up as a failed row. One table holds patterns that must
 * translate, the other patterns with a byte of 0x80 or above; both trace the pattern to name the
 * failing row.
 */
#include "ContentBlockerConverter/NetworkRules/SimpleRegex.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct RegexCase {
    std::string_view pattern;
    std::string_view expected;
};

TEST(SimpleRegex, TranslatesPatterns)
{
    // In "|||" the first two bars are consumed together as the host anchor, so the third sits at
    // the last index and becomes "$". In "^^" only the second caret is last and takes the form
    // that also accepts the end.
    const std::vector<RegexCase> cases = {
        // Match-everything patterns.
        { "", ".*" },
        { "||", ".*" },
        { "|", ".*" },
        { "*", ".*" },
        { "**", ".*.*" },
        // Anchors.
        { "||example.org^", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*example\.org([\/:&\?].*)?$)" },
        { "|example.org/ad.js|", R"(^example\.org\/ad\.js$)" },
        { "|||", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*$)" },
        { "||a|", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*a$)" },
        { "|a", "^a" },
        { "a|", "a$" },
        // "|" and "||" inside a pattern are literal bars.
        { "a|b", R"(a\|b)" },
        { "a||b", R"(a\|\|b)" },
        // Separators.
        { "ad^x", "ad[/:&?]?x" },
        { "^", R"(([\/:&\?].*)?$)" },
        { "^^", R"([/:&?]?([\/:&\?].*)?$)" },
        { "ad^|", "ad[/:&?]?$" },
        // Wildcards and escaping.
        { "/ads/*.gif", R"(\/ads\/.*\.gif)" },
        { R"($()+./?[\]{})", R"(\$\(\)\+\.\/\?\[\\\]\{\})" },
        { "-_,:=&%#!~ az09", "-_,:=&%#!~ az09" },
        { "a\tb", "a\tb" },
        // Case is kept; case sensitivity is decided when the entry is built.
        { "Banner", "Banner" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.pattern);
        auto regex = SimpleRegex::createRegexText(testCase.pattern);
        // Stops the test here on an error, since the next line dereferences the result.
        ASSERT_TRUE(regex.has_value()) << regex.error().description();
        EXPECT_EQ(*regex, testCase.expected);
    }
}

TEST(SimpleRegex, RejectsNonAsciiBytes)
{
    for (std::string_view pattern : { "é", "||example.org/é.gif", "ad\x80", "||пример.рф^" }) {
        SCOPED_TRACE(pattern);
        auto regex = SimpleRegex::createRegexText(pattern);
        ASSERT_FALSE(regex.has_value());
        EXPECT_EQ(regex.error().description(), R"(invalidPattern(message: "Non ASCII characters are not supported"))");
    }
}

} // namespace
} // namespace velmora
