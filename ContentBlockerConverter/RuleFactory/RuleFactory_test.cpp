/*
 * Tests the factory from single texts up to whole lists. Most list tests go through create(),
 * which runs createRules and reduces the outcome to rule texts and an error count, so that order
 * and survivors can be compared as plain strings. The streaming, look-ahead and observer tests
 * call the factory directly and put the line index before each text, which checks the position and
 * the rule in one comparison. Cancellation tests set the flag before the run, so the outcome does
 * not depend on timing.
 */
#include "ContentBlockerConverter/RuleFactory/RuleFactory.h"

#include "ContentBlockerConverter/CosmeticRules/CosmeticRule.h"
#include "ContentBlockerConverter/NetworkRules/NetworkRule.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct Created {
    std::vector<std::string> texts; // ruleText of each rule, in output order
    int errors = 0;
};

// Runs with Safari 16.4 rules and, by default, without a cancellation handle.
Created create(const std::vector<std::string>& lines, const CancellationHandle* progress = nullptr)
{
    ErrorsCounter errors;
    Created created;
    // The loop keeps the returned vector alive and the count goes to `errors`, so nothing is
    // needed from the temporary factory afterwards.
    for (const RulePtr& rule : RuleFactory(errors).createRules(lines, SafariVersion::safari16_4(), progress))
        created.texts.push_back(rule->ruleText);
    created.errors = errors.count;
    return created;
}

TEST(RuleFactory, CommentTest)
{
    struct Case {
        const char* text;
        bool comment;
    };
    // "a!" shows that the mark counts only in first place, and "#note" that a "#" needs a space
    // after it or nothing at all.
    const Case cases[] = {
        { "! title", true }, { "!", true }, { "#", true }, { "# note", true },
        { "", false }, { "#note", false }, { "##.banner", false }, { "#@#.banner", false }, { "a!", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RuleFactory::isComment(c.text), c.comment);
    }
}

TEST(RuleFactory, SkipsBlanksAndCommentsAndCountsFailures)
{
    // The tab, space and carriage return around "||ads.example^" are trimmed away. "abc" has
    // exactly the least length of 3 and passes, while "ab" fails.
    Created created = create({ "", "   ", "! title", "#", "# note", "\t||ads.example^ \r", "ab", "abc", "#note", "||example.org^$foo" });
    EXPECT_EQ(created.texts, (std::vector<std::string> { "||ads.example^", "abc", "#note" }));
    EXPECT_EQ(created.errors, 2); // "ab" is too short, "$foo" is unsupported
}

TEST(RuleFactory, CreateRuleChoosesTheKindAndReportsErrors)
{
    auto cosmetic = RuleFactory::createRule("##.banner", SafariVersion::safari15());
    // Both tests are needed: the first says that parsing succeeded, the second that it gave a rule
    // and not the null pointer that stands for a comment.
    ASSERT_TRUE(cosmetic && *cosmetic);
    EXPECT_TRUE((*cosmetic)->isCosmeticRule());

    // "##" alone does not make a rule cosmetic: this text is expected to become a network rule.
    auto network = RuleFactory::createRule("||example.org##x", SafariVersion::safari15());
    ASSERT_TRUE(network && *network);
    EXPECT_TRUE((*network)->isNetworkRule());

    auto comment = RuleFactory::createRule("! x", SafariVersion::safari15());
    // A comment is a success that holds a null pointer, unlike the short text below, which is an
    // error.
    ASSERT_TRUE(comment);
    EXPECT_EQ(*comment, nullptr);

    auto tooShort = RuleFactory::createRule("ab", SafariVersion::safari15());
    ASSERT_FALSE(tooShort);
    EXPECT_EQ(tooShort.error().description(), R"#(invalidRule(message: "The rule is too short"))#");
}

TEST(RuleFactory, CosmeticRulesComeFirstThenNetworkRulesEachInInputOrder)
{
    Created created = create({ "||a.example^", "##.x", "||b.example^", "example.org##.y" });
    EXPECT_EQ(created.texts, (std::vector<std::string> { "##.x", "example.org##.y", "||a.example^", "||b.example^" }));
}

TEST(RuleFactory, BadfilterCancelsTheMatchingRules)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> survivors;
    };
    // `survivors` lists what is left after cancelling. The badfilter rule is missing from each of
    // these lists, as it is dropped even when it cancels nothing. For permitted domains one shared
    // name is enough, so "two.example" cancels the rule for both of its domains.
    const Case cases[] = {
        { "alone", { "||example.com^$badfilter" }, {} },
        { "same rule", { "||example.com^", "||example.com^$badfilter" }, {} },
        { "badfilter first", { "||example.com^$badfilter", "||example.com^" }, {} },
        { "different options", { "||example.com^$image", "||example.com^$badfilter" }, { "||example.com^$image" } },
        { "exception is not a block", { "@@||example.com^", "||example.com^$badfilter" }, { "@@||example.com^" } },
        { "shared permitted domain",
            { "||ads.example^$domain=one.example|two.example", "||ads.example^$domain=two.example,badfilter" }, {} },
        { "no shared permitted domain",
            { "||ads.example^$domain=one.example|two.example", "||ads.example^$domain=three.example,badfilter" },
            { "||ads.example^$domain=one.example|two.example" } },
        { "badfilter without domains spares rules with domains",
            { "||ads.example^$domain=one.example", "||ads.example^", "||ads.example^$badfilter" },
            { "||ads.example^$domain=one.example" } },
        { "restricted domains must match in order",
            { "||ads.example^$domain=~a.example|~b.example", "||ads.example^$domain=~b.example|~a.example,badfilter" },
            { "||ads.example^$domain=~a.example|~b.example" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Created created = create(c.lines);
        EXPECT_EQ(created.texts, c.survivors);
        // Cancelled rules and badfilter rules are not failures and must leave the counter alone.
        EXPECT_EQ(created.errors, 0);
    }
}

TEST(RuleFactory, ForEachRuleHandsRulesOverInLineOrder)
{
    // The badfilter rule comes after the rule it cancels; foreign syntax
    // may make several rules of one line.
    const std::vector<std::string> lines = { "||a.example^", "! c", "##.x", "||gone.example^", "ab", "*$script,domain=s.example,denyallow=cdn.example",
        "||gone.example^$badfilter", "example.org##.y" };
    // Of the lines above, only "ab" fails.
    ErrorsCounter errors;
    std::vector<std::string> handed;
    bool completed = RuleFactory(errors).forEachRule(lines, SafariVersion::safari16_4(), nullptr, [&](std::size_t line, RulePtr rule) {
        handed.push_back(std::to_string(line) + " " + rule->ruleText);
    });
    EXPECT_TRUE(completed);
    EXPECT_EQ(errors.count, 1);
    EXPECT_EQ(handed, (std::vector<std::string> { "0 ||a.example^", "2 ##.x", "5 *$script,domain=s.example", "5 @@||cdn.example$script,domain=s.example",
        "7 example.org##.y" }));

    CancellationFlag flag;
    flag.cancel();
    handed.clear();
    // The flag is already set, so the look-ahead for badfilter rules stops the run before the sink
    // gets anything.
    EXPECT_FALSE(RuleFactory(errors).forEachRule(lines, SafariVersion::safari16_4(), &flag, [&](std::size_t, RulePtr rule) { handed.push_back(rule->ruleText); }));
    EXPECT_TRUE(handed.empty());
}

TEST(RuleFactory, LookAheadOverATextFindsWhatItFindsOverItsLines)
{
    // Markers on the first and the last line, twice on one line, in a line
    // the filter refuses, in a comment, and behind a carriage return.
    const std::string text = "a.org#@#+js(nowebrtc)\n||x.example^\n! #@ comment\nb.org#@#.ad #@\n"
                             "c.org#@#.b\r\n\n||y.example^$badfilter\nd.org#@#+js(log)";
    // The same input goes in as one text and as separate lines, which take different routes to
    // find the marked lines but must agree on rules and indices.
    const std::vector<std::string_view> lines = text::splitLineViews(text);
    static constexpr std::string_view markers[] = { "#@", "badfilter" };
    auto notB = [](std::string_view line) { return line.find("b.org") == std::string_view::npos; };
    // Runs either form with a sink that records index and text, and also checks that the run
    // completed.
    auto collect = [&](auto&& lookAhead) {
        std::vector<std::string> found;
        EXPECT_TRUE(lookAhead([&](std::size_t line, RulePtr rule) { found.push_back(std::to_string(line) + " " + rule->ruleText); }));
        return found;
    };
    const SafariVersion version = SafariVersion::safari16_4();
    const auto overText = collect([&](const RuleFactory::RuleSink& sink) {
        return RuleFactory::lookAhead(text::LineViews(text), markers, notB, version, nullptr, sink);
    });
    const auto overLines = collect([&](const RuleFactory::RuleSink& sink) {
        return RuleFactory::lookAhead(std::span<const std::string_view>(lines), markers, notB, version, nullptr, sink);
    });
    EXPECT_EQ(overText, overLines);
    ASSERT_EQ(overText.size(), 4U);
    EXPECT_EQ(overText[1], "4 c.org#@#.b");
    EXPECT_EQ(overText[2], "6 ||y.example^$badfilter");
    // For the last line only the index is compared, not the text of the rule.
    EXPECT_EQ(overText[3].substr(0, 2), "7 ");
}

TEST(RuleFactory, CancelledRunReturnsNothing)
{
    CancellationFlag flag;
    flag.cancel();
    // "ab" would add 1 to the counter if it were parsed, so a count of 0 shows that the run
    // stopped before creating rules.
    Created created = create({ "||a.example^", "ab" }, &flag);
    EXPECT_TRUE(created.texts.empty());
    EXPECT_EQ(created.errors, 0);
}

TEST(RuleFactory, ReportsTheLineOfEachFailure)
{
    ErrorsCounter errors;
    RuleFactory factory(errors);
    std::vector<std::string> reports;
    factory.setFailureObserver([&](std::size_t line, std::string_view text, std::string_view error) {
        reports.push_back(std::to_string(line) + " " + std::string(text) + " " + std::string(error));
    });
    // The comment and the valid rule are not reported but still take indices 0 and 1, so the
    // failures are at 2 and 3.
    factory.createRules(std::vector<std::string> { "! c", "||a.example^", "ab", "||b.example^$foo" }, SafariVersion::safari15(), nullptr);
    EXPECT_EQ(reports, (std::vector<std::string> {
        R"#(2 ab invalidRule(message: "The rule is too short"))#",
        R"#(3 ||b.example^$foo invalidModifier(message: "Unsupported modifier: foo"))#",
    }));
}

} // namespace
} // namespace velmora
