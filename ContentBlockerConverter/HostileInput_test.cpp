// Filter lists come from the network: whatever their bytes, a conversion
// completes, in time linear in the input, and its JSON is valid.

#include "ContentBlockerConverter/ContentBlockerConverter.h"

#include "ContentBlockerConverter/Entries/SharedUrlFilters.h"
#include "ContentBlockerConverter/RuleFactory/RuleFactory.h"
#include "Text/Text.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace velmora {
namespace {

// Converts the lines for Safari 16.4 in the way these tests share. `trusted` applies to all the
// lines or none, so a test that wants to see the text of a script rule in the output passes true
// for both flags.
ConversionResult convert(const std::vector<std::string>& lines, bool advancedBlocking = false, bool trusted = false)
{
    return ContentBlockerConverter().convertArray(lines,
        { .safariVersion = SafariVersion::safari16_4(),
            .advancedBlocking = advancedBlocking,
            .trustedLines = trusted ? TrustedLines::all() : TrustedLines::none() });
}

// `converted` (and `advancedBlocking`) parse as JSON arrays whose size is the
// count, and every entry has a url-filter.
void expectValidResult(const ConversionResult& result)
{
    // The ASSERT macros return from the lambda alone, so a first list that fails to parse does not
    // keep the second one from being checked.
    auto checkList = [](const std::string& json, int count) {
        // With no callback and exceptions turned off, bad JSON gives a discarded value instead of
        // a throw, so the test can fail with the start of the text.
        nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
        ASSERT_FALSE(document.is_discarded()) << json.substr(0, 300);
        ASSERT_TRUE(document.is_array());
        // The placeholder stands for an empty result: the count must be 0 however many entries its
        // text holds, so the two are not compared.
        if (json == emptyResultPlaceholder)
            EXPECT_EQ(count, 0);
        else
            EXPECT_EQ(static_cast<std::size_t>(count), document.size());
        // This runs for the placeholder too, so its entries need a url-filter as well.
        for (const auto& entry : document)
            EXPECT_TRUE(entry["trigger"].contains("url-filter")) << entry.dump();
    };
    checkList(result.converted, result.convertedCount);
    if (result.advancedBlocking)
        checkList(*result.advancedBlocking, result.advancedBlockingConvertedCount);
}

// Builds distinct names with no separator at the end: a count of 3 and "," give
// "d0.example,d1.example,d2.example". A count of 0 gives the empty text.
std::string domainList(std::size_t count, std::string_view separator)
{
    std::string list;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            list.append(separator);
        list.append("d").append(std::to_string(i)).append(".example");
    }
    return list;
}

// Each case hides bad bytes in another part of a rule and looks for the repaired text in the
// output, so a rule that was dropped fails as surely as one repaired wrongly.
TEST(HostileInput, InvalidUtf8BecomesReplacementCharacters)
{
    struct Case {
        const char* name;
        std::string line;
        std::string expected; // part of the JSON text
    };
    const std::string replacement = "\xEF\xBF\xBD";
    // The number of replacement characters follows how far a sequence could still be valid. E2 82
    // is a good start cut short and gives one; C0 can start nothing, so C0 AF gives two; ED may
    // not be followed by A0, so ED A0 80 gives three. In the domain case the replaced byte is
    // encoded as Punycode, which puts the ASCII letters first, hence "xn--example-". That literal
    // is split in two because "a" would otherwise be read as a hex digit of the escape.
    const std::vector<Case> cases = {
        { "lone continuation byte in a selector", "example.org##.ad\x80x", ".ad" + replacement + "x" },
        { "truncated sequence at the end", "example.org##.ad\xE2\x82", ".ad" + replacement },
        { "overlong encoding", "example.org##.a\xC0\xAF", ".a" + replacement + replacement },
        { "encoded surrogate", "example.org##.a\xED\xA0\x80", ".a" + replacement + replacement + replacement },
        { "byte 0xFF in a domain", "ex\xFF" "ample.org##.ad", "xn--example-" },
        { "invalid bytes in a script", "example.org#%#alert('\xFE')", "alert('" + replacement + "')" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Trusted, so that the script is kept and its text can be seen.
        ConversionResult result = convert({ c.line }, true, true);
        expectValidResult(result);
        // Multi-byte characters are written as they are, so the text shows them.
        const std::string all = result.converted + result.advancedBlocking.value_or("");
        EXPECT_NE(all.find(c.expected), std::string::npos) << all;
    }
}

// Creates the rule without going through convertArray, so the repair has to happen on this path
// too, and the rule must keep the repaired text as its own.
TEST(HostileInput, SingleRuleCreationReplacesInvalidUtf8)
{
    auto rule = RuleFactory::createRule("example.org##.a\xFF", SafariVersion::safari16_4());
    // The result must hold a value and the pointer in it must not be null before ruleText can be
    // read.
    ASSERT_TRUE(rule.has_value());
    ASSERT_TRUE(*rule);
    EXPECT_EQ((*rule)->ruleText, "example.org##.a\xEF\xBF\xBD");
}

TEST(HostileInput, NulBytesAreEscapedNotCut)
{
    const std::string nuls(4096, '\0');
    // The zero bytes stand alone, as a selector, after a class name, after a host and between
    // regex slashes, so that each kind of rule meets them.
    for (const std::string& line : { nuls, "##" + nuls, "example.org##.a" + nuls, "||example.org^" + nuls, "/" + nuls + "/" }) {
        SCOPED_TRACE(line.size());
        ConversionResult result = convert({ line });
        expectValidResult(result);
    }
    // The length has to be given, as a string built from the bare literal would end at the zero
    // byte. It is 11 for the domain, 2 for "##", 2 for ".a", 1 for the zero byte and 1 for "b".
    ConversionResult selector = convert({ std::string("example.org##.a\0b", 17) });
    // In the raw string the escape is six plain characters, which is how JSON text must write a
    // zero byte.
    EXPECT_NE(selector.converted.find(R"(.a\u0000b)"), std::string::npos) << selector.converted;
}

TEST(HostileInput, TenMegabyteLinesComplete)
{
    const std::string big(10 * 1024 * 1024, 'a');
    ConversionResult hiding = convert({ "example.org##." + big });
    expectValidResult(hiding);
    EXPECT_EQ(hiding.convertedCount, 1);
    // Output longer than the selector shows that the name was not cut on its way through.
    EXPECT_GT(hiding.converted.size(), big.size());
    // A url-filter that long is one the browser refuses (or compiles for
    // hours): the rule fails alone, the rules beside it are kept.
    ConversionResult network = convert({ "||" + big + "^", "||ads.example.org^" });
    expectValidResult(network);
    EXPECT_EQ(network.convertedCount, 1);
    EXPECT_EQ(network.errorsCount, 1);
    // The regex escapes each dot with a backslash and JSON doubles it, hence two in the raw
    // string. The message prints 200 characters at most, in case the huge filter did get through.
    EXPECT_NE(network.converted.find(R"(ads\\.example\\.org)"), std::string::npos) << network.converted.substr(0, 200);
}

// Empty lines are neither rules nor errors, so a million of them must leave both counts at zero.
TEST(HostileInput, AMillionEmptyLinesGiveThePlaceholder)
{
    ConversionResult result = convert(std::vector<std::string>(1'000'000));
    EXPECT_EQ(result.converted, emptyResultPlaceholder);
    EXPECT_EQ(result.errorsCount, 0);
    EXPECT_TRUE(result.message.starts_with("Rules converted:  0 (0 errors)"));
}

TEST(HostileInput, HundredThousandDomains)
{
    constexpr std::size_t count = 100'000;
    // One hiding rule for 10,000 domains, then an exception line for each of them, d0 to d9999.
    // This goes through the list once per line, where the other cases hand over all the domains at
    // once.
    std::vector<std::string> exceptionLines { domainList(count / 10, ",") + "##.ad" };
    for (std::size_t i = 0; i < count / 10; ++i)
        exceptionLines.push_back("d" + std::to_string(i) + ".example#@#.ad");
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int convertedCount;
    };
    // A domain list belongs to its rule, so 100,000 domains still make one entry. Exceptions for
    // every permitted domain leave a hiding rule with nowhere to apply and the count is 0, while a
    // generic rule still applies elsewhere and stays as one entry.
    const std::vector<Case> cases = {
        { "network rule", { "||ads.example^$domain=" + domainList(count, "|") }, 1 },
        { "network exception", { "@@||ads.example^$domain=" + domainList(count, "|") }, 1 },
        { "hiding rule", { domainList(count, ",") + "##.ad" }, 1 },
        // Every domain of the rule is cancelled by the exception, one by one.
        { "hiding rule and its exception", { domainList(count, ",") + "##.ad", domainList(count, ",") + "#@#.ad" }, 0 },
        { "generic rule and an exception", { "##.ad", domainList(count, ",") + "#@#.ad" }, 1 },
        { "hiding rule and one exception line per domain", exceptionLines, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionResult result = convert(c.lines);
        expectValidResult(result);
        EXPECT_EQ(result.convertedCount, c.convertedCount);
        // A rule cancelled by its exceptions is not an error.
        EXPECT_EQ(result.errorsCount, 0);
    }
}

// The browser's compiler aborts on 65,536 entries sharing a url-filter: the
// entries past the limit fail as their rules, the same in runs on many
// threads as in one, and --explain names them.
TEST(HostileInput, EntriesPastTheSharedUrlFilterLimitFailAlone)
{
    constexpr std::size_t limit = kMaximumEntriesPerUrlFilter;
    struct Case {
        const char* name;
        std::function<std::string(std::size_t)> line;
        std::size_t lines;
        int errors;
    };
    // In the second case the two spellings alternate, and the two errors expected for limit + 2
    // lines show that both count towards one url-filter. Where selectors are merged, many rules
    // share few entries and nothing fails.
    const std::vector<Case> cases = {
        { "exceptions for one host on many sites", [](std::size_t i) { return "@@||ads.example^$domain=e" + std::to_string(i) + ".com"; },
            limit + 3, 3 },
        { "the same filter written apart", [](std::size_t i) { return (i % 2 ? "/ads\\.example/$domain=e" : "/ads\\.example.*/$domain=e") + std::to_string(i) + ".com"; },
            limit + 2, 2 },
        { "hiding on many sites", [](std::size_t i) { return "e" + std::to_string(i) + ".com##.ad"; }, limit + 4, 4 },
        // Merged into entries of 250 selectors: the browser gets few.
        { "hiding on one site", [](std::size_t i) { return "example.org##.ad" + std::to_string(i); }, limit + 4, 0 },
        // Merged per page filter: as many entries as filters, all of one key.
        { "hiding on one site, a page filter each", [](std::size_t i) { return "[$path=/x(" + std::to_string(i) + ")?/]example.org##.ad"; },
            limit + 4, 4 },
        { "generic hiding", [](std::size_t i) { return "##.ad" + std::to_string(i); }, limit + 4, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This rule has a url-filter of its own and takes index 0, so the generated rules start at
        // index 1.
        std::vector<std::string> lines { "||other.example^" };
        for (std::size_t i = 0; i < c.lines; ++i)
            lines.push_back(c.line(i));
        std::vector<std::size_t> failed;
        // Collects the line index of each failure in the order reported, which the checks below
        // rely on.
        FailureReporter reporter([&](std::size_t lineIndex, std::string_view, std::string_view error) {
            failed.push_back(lineIndex);
            EXPECT_NE(error.find("more than 30000 entries share its url-filter"), std::string_view::npos) << error;
        });
        const ConversionResult explained = ContentBlockerConverter().convertArray(lines,
            { .safariVersion = SafariVersion::safari16_4(), .client = &reporter });
        EXPECT_EQ(explained.errorsCount, c.errors);
        ASSERT_EQ(failed.size(), static_cast<std::size_t>(c.errors));
        // The failures must be the last lines, in order. With limit + 3 generated rules there are
        // limit + 4 lines, so the failed indexes are limit + 1 to limit + 3 and the first `limit`
        // rules are kept.
        for (std::size_t i = 0; i < failed.size(); ++i)
            EXPECT_EQ(failed[i], lines.size() - failed.size() + i);
        // One thread and four must both equal the run with a reporter, in the whole result and not
        // just in the counts.
        for (unsigned threads : { 1U, 4U }) {
            SCOPED_TRACE(threads);
            const ThreadExecutor executor(threads);
            const ConversionResult result = ContentBlockerConverter().convertArray(lines,
                { .safariVersion = SafariVersion::safari16_4(), .executor = &executor });
            EXPECT_EQ(result, explained);
        }
        // The first, unrelated rule is kept.
        EXPECT_NE(explained.converted.find(R"(other\\.example)"), std::string::npos);
    }
}

// Long domain lists are edited through an index; the result must be the one
// the exceptions give one after another.
TEST(HostileInput, ExceptionsEditLongDomainListsInOrder)
{
    std::string excluded;
    for (int i = 0; i < 20; ++i)
        excluded.append(i ? ",~d" : "~d").append(std::to_string(i)).append(".example");
    // The 18 domains the exceptions will cancel: all but d7 and d13.
    std::vector<std::string> spared;
    for (int i = 0; i < 20; ++i)
        if (i != 7 && i != 13)
            spared.push_back("d" + std::to_string(i) + ".example");
    // Nine domains go to each half. Every name is added with a comma before it, so the cases drop
    // the first character with substr(1).
    std::string firstHalf, secondHalf;
    for (std::size_t i = 0; i < spared.size(); ++i)
        (i < spared.size() / 2 ? firstHalf : secondHalf).append(",").append(spared[i]);

    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string converted;
    };
    // In the first case d7.example.org is a different domain from d7.example and must not remove
    // it. In the second, other.example is not in the excluded list and changes nothing, so 18 of
    // the 20 domains remain.
    const std::vector<Case> cases = {
        { "two exceptions remove all but two permitted domains",
            { domainList(20, ",") + "##.ad", firstHalf.substr(1) + "#@#.ad", secondHalf.substr(1) + ",d7.example.org#@#.ad" },
            R"([{"trigger":{"url-filter":".*","if-domain":["*d7.example","*d13.example"]},"action":{"type":"css-display-none","selector":".ad"}}])" },
        { "an excluded-domain exception removes its domain from the excluded list",
            { excluded + "##.ad", "~d3.example,~d19.example,~other.example#@#.ad" },
            R"([{"trigger":{"url-filter":".*","unless-domain":["*d0.example","*d1.example","*d2.example","*d4.example","*d5.example","*d6.example",)"
            R"("*d7.example","*d8.example","*d9.example","*d10.example","*d11.example","*d12.example","*d13.example","*d14.example","*d15.example",)"
            R"("*d16.example","*d17.example","*d18.example"]},"action":{"type":"css-display-none","selector":".ad"}}])" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the whole text also checks that the remaining domains keep their order.
        EXPECT_EQ(convert(c.lines).converted, c.converted);
    }
}

// Code that recursed once per bracket could run out of stack at this depth. No count is expected,
// as the cases ask just for a conversion that ends with valid JSON, whether or not the rule is
// accepted.
TEST(HostileInput, DeeplyNestedRegexRules)
{
    constexpr std::size_t depth = 100'000;
    struct Case {
        const char* name;
        std::string line;
    };
    const std::vector<Case> cases = {
        { "balanced groups", "/" + std::string(depth, '(') + "a" + std::string(depth, ')') + "/" },
        { "unbalanced groups", "/" + std::string(depth, '(') + "a/" },
        { "nested classes", "/" + std::string(depth, '[') + "a" + std::string(depth, ']') + "/" },
        { "groups with a domain", "/" + std::string(depth, '(') + "a" + std::string(depth, ')') + "/$domain=example.org" },
        { "cosmetic rule with nested groups", "example.org##" + std::string(depth, '(') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionResult result = convert({ c.line }, true);
        expectValidResult(result);
    }
}

// Version numbers come from the system; a number that cannot be truncated
// to an integer must not reach the conversion to one.
TEST(HostileInput, VersionNumbersOutsideTheIntegerRange)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // NaN answers false to every ordering comparison, so a range check alone may let it through;
    // it must give the oldest version here, as the negative numbers do.
    EXPECT_EQ(SafariVersion::fromNumber(std::numeric_limits<double>::quiet_NaN()), SafariVersion::safari13());
    EXPECT_EQ(SafariVersion::fromNumber(-infinity), SafariVersion::safari13());
    EXPECT_EQ(SafariVersion::fromNumber(-1e300), SafariVersion::safari13());
    EXPECT_EQ(SafariVersion::fromNumber(infinity), SafariVersion::safari16_4Plus(infinity));
    // 1e300 is finite but far outside the range of int, and it must still get the limit of a
    // recent version.
    EXPECT_EQ(SafariVersion::fromNumber(1e300).rulesLimit(), 150000);
}

} // namespace
} // namespace velmora
