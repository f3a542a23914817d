/*
 * Table-driven tests for Rule::parseDomains, splitWithEscape and the message text of SyntaxError.
 * The table tests walk a vector of cases, and a SCOPED_TRACE names the current case in the failure
 * output. Domain failures are compared by their full description, so those cases also pass through
 * the message table in SyntaxError.cpp. The expected strings are written out here rather than
 * taken from that table, so a word changed in only one of the two places makes a test fail.
 */
#include "ContentBlockerConverter/Rules/Rule.h"

#include <gtest/gtest.h>
#include <optional>

namespace velmora {
namespace {

// Rule's constructor is for the derived rule kinds; the domain parsing under
// test is the base's own.
class TestRule final : public Rule {
public:
    // The tests check neither the kind nor the text given here.
    TestRule() : Rule(Kind::network, "test") {}
};

// One call of parseDomains and its outcome. A case expects either the two lists or an error, so
// rows with an error leave both lists empty.
struct DomainsCase {
    std::string_view domains;
    char separator;
    std::vector<std::string> permitted;
    std::vector<std::string> restricted;
    std::optional<std::string_view> error; // description of the expected failure
};

// The full description, kind name included, as errorDescription builds it. The raw literal lets
// the inner quotes stand without escapes.
constexpr std::string_view tooShort = R"(invalidModifier(message: "Empty or too short domain specified"))";
constexpr std::string_view regexDomain = R"(invalidModifier(message: "Using regular expression for domain modifier is not supported"))";

TEST(Rule, ParsesDomainLists)
{
    // The length limit counts the "~": "~ab" has three characters and passes as "ab", while "cd"
    // and "~a" have two and fail. Only the first "~" is removed, so "~~a" restricts "~a". An empty
    // entry is too short as well, so a leading or trailing separator fails the whole list, whereas
    // splitWithEscape drops empty pieces.
    const std::vector<DomainsCase> cases = {
        { "example.com|~sub.example.com", '|', { "example.com" }, { "sub.example.com" }, std::nullopt },
        { "~ab|abc", '|', { "abc" }, { "ab" }, std::nullopt },
        { "abc", '|', { "abc" }, {}, std::nullopt },
        { "~~a", '|', {}, { "~a" }, std::nullopt },
        { "a.com,~b.com,c.com", ',', { "a.com", "c.com" }, { "b.com" }, std::nullopt },
        { "a.com|b.com", ',', { "a.com|b.com" }, {}, std::nullopt },
        // Entries are kept as written: no lower-casing, no deduplication.
        { "Example.COM|example.com|example.com", '|', { "Example.COM", "example.com", "example.com" }, {}, std::nullopt },
        // Non-ASCII domains are stored in their "xn--" form.
        { "пример.рф|~bücher.example", '|', { "xn--e1afmkfd.xn--p1ai" }, { "xn--bcher-kva.example" }, std::nullopt },
        // Failures.
        { "a.b|cd", '|', {}, {}, tooShort },
        { "example.com|", '|', {}, {}, tooShort },
        { "|example.com", '|', {}, {}, tooShort },
        { "~a", '|', {}, {}, tooShort },
        { "", '|', {}, {}, tooShort },
        { "/ads/", '|', {}, {}, regexDomain },
        { "~/ads/", '|', {}, {}, regexDomain },
        { "example.com|/ads/", '|', {}, {}, regexDomain },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.domains << " split at " << testCase.separator);
        // A fresh rule for each case, because the lists belong to the rule and entries of an
        // earlier case would otherwise still be in them.
        TestRule rule;
        auto result = rule.parseDomains(testCase.domains, testCase.separator);
        if (testCase.error) {
            // This has to be an ASSERT: calling error() on a result that holds a value is
            // undefined, so the test must stop before the next line.
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().description(), *testCase.error);
            // The lists are not compared after a failure, since entries before the failing one may
            // already be in them, such as "a.b" in "a.b|cd".
            continue;
        }
        // The streamed text is evaluated only when the assertion fails, so error() is read only
        // when there is one.
        ASSERT_TRUE(result.has_value()) << result.error().description();
        EXPECT_EQ(rule.permittedDomains, testCase.permitted);
        EXPECT_EQ(rule.restrictedDomains, testCase.restricted);
    }
}

// The delimiter and the escape byte are no fields because every case uses a comma and a backslash.
struct SplitCase {
    std::string_view text;
    std::vector<std::string> pieces;
};

TEST(Rule, SplitsWithEscape)
{
    const std::vector<SplitCase> cases = {
        { "", {} },
        { "abc", { "abc" } },
        // Without a delimiter the text is returned untouched, escapes and all.
        { R"(a\b)", { R"(a\b)" } },
        { R"(a\,b,c)", { "a,b", "c" } },
        { R"(\,)", { "," } },
        { R"(a\\,b)", { R"(a\)", "b" } },
        { R"(a\b,c)", { "ab", "c" } },
        { R"(x,a\)", { "x", "a" } },
        // Empty pieces disappear.
        { "a,,b", { "a", "b" } },
        { ",a,", { "a" } },
        { ",", {} },
        { "é,ü", { "é", "ü" } },
        // Invalid UTF-8 is replaced, so later stages see valid text.
        { "a\xFF,b", { "a\xEF\xBF\xBD", "b" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(splitWithEscape(testCase.text, ',', '\\'), testCase.pieces);
    }
}

// The detail stays empty for codes whose message names nothing.
struct MessageCase {
    SyntaxErrorCode code;
    std::string detail;
    std::string_view description;
};

TEST(SyntaxError, HasExactMessages)
{
    using C = SyntaxErrorCode;
    const std::vector<MessageCase> cases = {
        { C::ruleTooShort, "", R"(invalidRule(message: "The rule is too short"))" },
        { C::networkRuleTooShort, "", R"(invalidRule(message: "Rule is too short"))" },
        { C::subdocumentNeedsScope, "",
            R"(invalidRule(message: "$subdocument blocking rules are allowed only along with third-party or if-domain modifiers"))" },
        { C::notCosmeticRule, "", R"(invalidRule(message: "Not a cosmetic rule"))" },
        { C::emptyRuleContent, "", R"(invalidRule(message: "Rule content is empty"))" },
        { C::unsupportedRuleType, "", R"(invalidRule(message: "Unsupported rule type"))" },
        { C::forbiddenStyle, "", R"(invalidRule(message: "Forbidden style in a CSS rule"))" },
        { C::emptyPathModifier, "", R"(invalidRule(message: "$path modifier cannot be empty"))" },
        { C::invalidScriptlet, "", R"(invalidRule(message: "Invalid scriptlet"))" },
        { C::invalidScriptletParams, "", R"(invalidRule(message: "Invalid scriptlet params"))" },
        { C::invalidScriptletArguments, "", R"(invalidRule(message: "Invalid scriptlet arguments string"))" },
        { C::emptyOrShortDomain, "", R"(invalidModifier(message: "Empty or too short domain specified"))" },
        { C::regexDomainUnsupported, "", R"(invalidModifier(message: "Using regular expression for domain modifier is not supported"))" },
        { C::unsupportedOption, "foo", R"(invalidModifier(message: "Unsupported modifier: foo"))" },
        { C::optionMustNotHaveValue, "third-party", R"(invalidModifier(message: "Option third-party must not have value"))" },
        { C::emptyDomainOption, "", R"(invalidModifier(message: "$domain cannot be empty"))" },
        { C::pingUnsupported, "", R"(invalidModifier(message: "$ping is not supported"))" },
        { C::negatedPingUnsupported, "", R"(invalidModifier(message: "$~ping is not supported"))" },
        { C::whitelistOnlyModifier, "", R"(invalidModifier(message: "Blocking rule cannot use whitelist-only modifiers"))" },
        { C::invalidCosmeticModifier, "", R"(invalidModifier(message: "Invalid cosmetic rule modifier"))" },
        { C::unsupportedCosmeticModifier, "bar", R"(invalidModifier(message: "Unsupported modifier bar"))" },
        { C::emptyCosmeticDomainModifier, "", R"(invalidModifier(message: "$domain modifier cannot be empty"))" },
        { C::emptyPathRegex, "", R"(invalidModifier(message: "Empty regular expression for path"))" },
        { C::ruleTooWide, "",
            R"(invalidPattern(message: "The rule is too wide, add domain restriction or make the pattern more specific"))" },
        { C::emptyUrlRegex, "", R"(invalidPattern(message: "Empty regular expression for URL"))" },
        { C::nonAsciiPattern, "", R"(invalidPattern(message: "Non ASCII characters are not supported"))" },
    };
    // The last enumerator has the value 25, so 26 rows are expected. A code added before it needs
    // a row here; if a new code becomes the last one, this line has to name it instead. Only the
    // number of rows is checked, not that each code appears once.
    ASSERT_EQ(cases.size(), static_cast<std::size_t>(C::nonAsciiPattern) + 1);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.description);
        // description() is built from kindName() and message(), so this one comparison covers the
        // kind, the wording and the quoting.
        EXPECT_EQ(SyntaxError(testCase.code, testCase.detail).description(), testCase.description);
    }
}

TEST(SyntaxError, ComposesDefaultTextForm)
{
    SyntaxError error(SyntaxErrorCode::unsupportedOption, "foo");
    EXPECT_EQ(error.kind(), SyntaxError::Kind::invalidModifier);
    EXPECT_EQ(error.kindName(), "invalidModifier");
    EXPECT_EQ(error.message(), "Unsupported modifier: foo");
    // The free function accepts any member name, not just the three kinds of SyntaxError.
    EXPECT_EQ(errorDescription("schemeError", "bad"), R"(schemeError(message: "bad"))");
    // Equality covers both the code and the detail, so the same code with another detail is a
    // different error.
    EXPECT_EQ(error, SyntaxError(SyntaxErrorCode::unsupportedOption, "foo"));
    EXPECT_NE(error, SyntaxError(SyntaxErrorCode::unsupportedOption, "bar"));
}

} // namespace
} // namespace velmora
