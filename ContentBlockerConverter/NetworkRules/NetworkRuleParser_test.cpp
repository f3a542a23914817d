/*
 * Pins down how rule text is split into pattern and options, how a host name is found at the start
 * of a pattern, and how PrefixMatcher recognises the URL prefixes that the host search skips. Most
 * tests run a table of inputs through one function and compare every result field. Two others
 * compare data pointers, to prove that results are views into the input and not copies. No state
 * is shared between tests except the matcher returned by urlPrefixes.
 */
#include "ContentBlockerConverter/NetworkRules/NetworkRuleParser.h"
#include "ContentBlockerConverter/NetworkRules/PrefixMatcher.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using NetworkRuleParser::DomainInfo;
using NetworkRuleParser::RuleParts;

// `options` set to nullopt means that no separator was found, which the comparison keeps distinct
// from an empty option list.
struct SplitCase {
    std::string_view text;
    std::string_view pattern;
    std::optional<std::string_view> options;
    bool whitelist;
};

TEST(NetworkRuleParser, SplitsRuleText)
{
    const std::vector<SplitCase> cases = {
        { "||example.org^", "||example.org^", std::nullopt, false },
        { "@@||example.org^$script", "||example.org^", "script", true },
        { "||example.org^$domain=a.com|b.com,~image", "||example.org^", "domain=a.com|b.com,~image", false },
        // A "$" in front of "/" ends a regular expression, not the pattern.
        { "/ads$/", "/ads$/", std::nullopt, false },
        { "/ads$/$image", "/ads$/", "image", false },
        { "/banner/$image", "/banner/", "image", false },
        // A trailing "$" stops the search: no options at all.
        { "||example.org^$", "||example.org^$", std::nullopt, false },
        { "a$b$", "a$b$", std::nullopt, false },
        { "$", "$", std::nullopt, false },
        // The last usable "$" separates.
        { "a$b$c", "a$b", "c", false },
        // An escaped "$" stays in the pattern as written.
        { R"(||example.org/a\$b$image)", R"(||example.org/a\$b)", "image", false },
        { R"(||example.org/a\$b)", R"(||example.org/a\$b)", std::nullopt, false },
        { R"(\$image)", R"(\$image)", std::nullopt, false },
        { R"(@@\$image)", R"(\$image)", std::nullopt, true },
        // A "$" right at the pattern start is not checked for an escape.
        { "$image", "", "image", false },
        { "@@$image", "", "image", true },
        { "@@", "", std::nullopt, true },
        { "@", "@", std::nullopt, false },
    };
    for (const auto& testCase : cases) {
        // Adds the input to a failure message, as all rows share the same assertion lines.
        SCOPED_TRACE(testCase.text);
        auto parts = NetworkRuleParser::parseRuleText(testCase.text);
        // ASSERT leaves the test at once, so the lines below never read parts that do not exist.
        // One failing row therefore hides the rows after it.
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->pattern, testCase.pattern);
        EXPECT_EQ(parts->options, testCase.options);
        EXPECT_EQ(parts->whitelist, testCase.whitelist);
    }
}

TEST(NetworkRuleParser, SplitResultsViewTheInput)
{
    // A named string, because the views in `parts` point into it and must not outlive it.
    const std::string text = "@@||example.org^$image";
    auto parts = NetworkRuleParser::parseRuleText(text);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->pattern.data(), text.data() + 2);
    ASSERT_TRUE(parts->options.has_value());
    // Offset 17 is 2 for "@@", 2 for "||", 11 for the host and 1 each for "^" and "$".
    EXPECT_EQ(parts->options->data(), text.data() + 17);
}

// Empty text is the one input that fails; even "@@" and "@" are split successfully in the table
// above.
TEST(NetworkRuleParser, RejectsEmptyText)
{
    auto parts = NetworkRuleParser::parseRuleText("");
    ASSERT_FALSE(parts.has_value());
    EXPECT_EQ(parts.error().description(), R"(invalidRule(message: "Rule is too short"))");
}

// An empty `domain` stands for "no host found". hasPathAfterHost is true once more than one byte
// follows the host, whatever those bytes are: "^" gives false, "^|" gives true.
struct DomainCase {
    std::string_view pattern;
    std::string_view domain;
    bool hasPathAfterHost;
};

// The rows mark the edges of the rules: "abcde" with five bytes is a host, "abcd" with four is
// not. A byte that neither belongs to a host nor ends one, such as ":" or "*", discards the whole
// result instead of cutting the host short, so "||example.org:8080/" yields nothing.
TEST(NetworkRuleParser, ExtractsHostName)
{
    const std::vector<DomainCase> cases = {
        { "||example.org^", "example.org", false },
        { "example.org/x", "example.org", true },
        { "://example.org/", "example.org", false },
        { "||example.org", "example.org", false },
        { "||example.org/", "example.org", false },
        { "||example.org/a", "example.org", true },
        { "||example.org^|", "example.org", true },
        { "||exa-mple.org$", "exa-mple.org", false },
        { "||ads2.example.org^", "ads2.example.org", false },
        { "abcde", "abcde", false },
        // Every known prefix.
        { "@@||example.org^", "example.org", false },
        { "|https://example.org/ads", "example.org", true },
        { "|http://example.org/", "example.org", false },
        { "@@|https://example.org", "example.org", false },
        { "@@|http://example.org", "example.org", false },
        { "|ws://example.org", "example.org", false },
        { "|wss://example.org", "example.org", false },
        { "@@|ws://example.org", "example.org", false },
        { "@@|wss://example.org", "example.org", false },
        { "//example.org/", "example.org", false },
        { "@@//example.org", "example.org", false },
        { "@@://example.org", "example.org", false },
        { "https://example.org/", "example.org", false },
        { "http://example.org/", "example.org", false },
        { "@@https://example.org", "example.org", false },
        { "@@http://example.org", "example.org", false },
        // Non-ASCII bytes belong to the host name.
        { "||пример.рф^", "пример.рф", false },
        // No host name.
        { "||a.bc^", "", false },
        { "abcd", "", false },
        { "||Example.org^", "", false },
        { "||^", "", false },
        { "||", "", false },
        { "", "", false },
        { "||-example.org^", "", false },
        { "||.example.org^", "", false },
        { "||example.org:8080/", "", false },
        { "||*.example.org^", "", false },
        { "||ex_ample.org^", "", false },
        { "|example.org", "", false },
        { "|http:/example.org", "", false },
        { "/banner/", "", false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.pattern);
        DomainInfo info = NetworkRuleParser::extractDomain(testCase.pattern);
        EXPECT_EQ(info.domain, testCase.domain);
        EXPECT_EQ(info.hasPathAfterHost, testCase.hasPathAfterHost);
    }
}

TEST(NetworkRuleParser, HostNameViewsTheInput)
{
    const std::string pattern = "||example.org^";
    DomainInfo info = NetworkRuleParser::extractDomain(pattern);
    // The view starts right behind the two bytes of "||".
    EXPECT_EQ(info.domain.data(), pattern.data() + 2);
}

TEST(PrefixMatcher, MatchesEveryUrlPrefix)
{
    const std::vector<std::string_view> prefixes = { "||", "@@||", "|https://", "|http://", "@@|https://", "@@|http://",
        "|ws://", "|wss://", "@@|ws://", "@@|wss://", "//", "://", "@@//", "@@://", "https://", "http://", "@@https://",
        "@@http://" };
    const PrefixMatcher& matcher = PrefixMatcher::urlPrefixes();
    for (std::string_view prefix : prefixes) {
        SCOPED_TRACE(prefix);
        const std::string text = std::string(prefix) + "example.org";
        auto match = matcher.matchPrefix(text);
        ASSERT_TRUE(match.has_value());
        // lastIndex is the position of the prefix's last byte, not its length: 1 for "||".
        // extractDomain relies on this when it starts the host at lastIndex + 1.
        EXPECT_EQ(match->lastIndex, prefix.size() - 1);
        EXPECT_EQ(match->prefix, prefix);
        // The text itself matches too.
        ASSERT_TRUE(matcher.matchPrefix(prefix).has_value());
    }
    // Comparing addresses shows that each call returns the same matcher instead of building a new
    // one.
    EXPECT_EQ(&matcher, &PrefixMatcher::urlPrefixes());
}

TEST(PrefixMatcher, ReportsNothingWithoutFullPrefix)
{
    const PrefixMatcher& matcher = PrefixMatcher::urlPrefixes();
    // Covers prefixes that break off early ("@@|", "http:/"), texts that start with none, and
    // "x||", where a full prefix stands too late to count.
    for (std::string_view text : { "", "|", "@@", "@@|", "http:/", "|http", "|example.org", "example.org", "x||", "ftp://" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(matcher.matchPrefix(text).has_value());
    }
}

TEST(PrefixMatcher, StopsAtFirstStoredText)
{
    // "abc" is listed before "ab", yet "ab" must win: matching ends at the shortest stored text
    // that completes, whatever the order of the list.
    PrefixMatcher matcher({ "abc", "ab", "xy" });
    auto match = matcher.matchPrefix("abcd");
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->lastIndex, 1u);
    EXPECT_EQ(match->prefix, "ab");

    match = matcher.matchPrefix("xyz");
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->prefix, "xy");

    // "a" only begins a stored text. In "xab" the "x" leads towards "xy" and fails at "a"; the
    // search does not start again at the "ab" behind it.
    EXPECT_FALSE(matcher.matchPrefix("a").has_value());
    EXPECT_FALSE(matcher.matchPrefix("xab").has_value());
}

} // namespace
} // namespace velmora
