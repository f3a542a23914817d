/*
 * Checks the url-filter scan against tables of patterns, and the text forms of its errors. The two
 * pattern tests hand their tables to check, which scans the patterns in turn and compares the
 * outcome with the expected one: no error means the pattern must pass, otherwise both kind and
 * message must match. Messages are compared letter for letter, so rewording one in the scan means
 * changing the tables as well. The last test skips the scan and builds its errors itself.
 */
#include "ContentBlockerConverter/Compilation/SafariRegex.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Kind = SafariRegexError::Kind;

struct RegexCase {
    // Built from a literal, so the pattern would stop at an embedded zero byte.
    std::string pattern;
    std::optional<SafariRegexError> error; // nullopt: supported
};

std::optional<SafariRegexError> failure(Kind kind, const char* message) { return SafariRegexError(kind, message); }

void check(const std::vector<RegexCase>& cases)
{
    for (const RegexCase& c : cases) {
        // The rows share the assertions below, so a failure needs this trace to say which pattern
        // it came from.
        SCOPED_TRACE("pattern: " + c.pattern);
        auto result = SafariRegex::isRegexSupported(c.pattern);
        if (!c.error) {
            // error() may be called only on a result without a value; the streamed text is
            // evaluated only when the expectation fails, which is just that case.
            EXPECT_TRUE(result.has_value()) << result.error().description();
            continue;
        }
        // Must stop here on failure, because error() on a result that holds a value is undefined.
        // ASSERT returns from check, so the later rows of the table are not run.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind(), c.error->kind());
        EXPECT_EQ(result.error().message(), c.error->message());
    }
}

TEST(SafariRegex, AcceptsTheSupportedSubset)
{
    // These rows sit close to the limits. "^" alone is at index 0 and "$" alone is the last byte,
    // so both pass. In "[a)]*" the ")" is literal, "]" closes the set and makes it repeatable, and
    // "*" is then accepted. The C++ literal "\\.*" is the regex \.*, where "*" repeats the escaped
    // dot.
    check({
        { "", std::nullopt },
        { ".*", std::nullopt },
        { "example.com/ads/.*", std::nullopt },
        { "^https?://ads\\.example\\.com/", std::nullopt },
        { "(ab)*", std::nullopt },
        { "[ab]+", std::nullopt },
        { "\\.*", std::nullopt },
        { "a?b+c*", std::nullopt },
        { "^ab$", std::nullopt },
        { "^", std::nullopt },
        { "$", std::nullopt },
        { "[$^]", std::nullopt },
        { "[^a-z]", std::nullopt },
        { "[{}]", std::nullopt },
        { "[|]", std::nullopt },
        { "[*+?]", std::nullopt },
        { "[(]", std::nullopt },
        { "[)]", std::nullopt },
        { "[a)]*", std::nullopt },
        { "[[a]]", std::nullopt },
        { "((a)b)", std::nullopt },
        { "\\/", std::nullopt },
        { "\\.", std::nullopt },
        { "\\|", std::nullopt },
        { "\\$\\(\\)\\*\\+\\.\\/\\?\\[\\\\\\]\\^\\{\\|\\}", std::nullopt },
        { "\\(a", std::nullopt },
        { "a\\]", std::nullopt },
        { "a\\^b\\$c", std::nullopt },
    });
}

TEST(SafariRegex, RejectsWithTheFirstProblemFound)
{
    // Rows with two problems pin down which is reported. "(a|" gives the pipe error because open
    // brackets are looked at only after the loop, and "a{2}|b" stops at "{". A backslash before
    // \xC3 gives invalidRegex, not nonASCII, since the escape check reads that byte first. A hex
    // escape takes in all hex digits that follow it, so a letter from a to f right after one would
    // need a split literal.
    check({
        // Non-ASCII anywhere.
        { "\xC3\xA9", failure(Kind::nonASCII, "Found non-ASCII character") },
        { "ads/caf\xC3\xA9", failure(Kind::nonASCII, "Found non-ASCII character") },
        { "[\xD0\xB0]", failure(Kind::nonASCII, "Found non-ASCII character") },
        { "\xC3\xA9|", failure(Kind::nonASCII, "Found non-ASCII character") },
        // Escapes.
        { "\\", failure(Kind::invalidRegex, "Unsupporteed escape sequence") },
        { "ads\\", failure(Kind::invalidRegex, "Unsupporteed escape sequence") },
        { "\\d", failure(Kind::invalidRegex, "Unsupported escape sequence") },
        { "\\w+", failure(Kind::invalidRegex, "Unsupported escape sequence") },
        { "a\\-b", failure(Kind::invalidRegex, "Unsupported escape sequence") },
        { "\\\xC3\xA9", failure(Kind::invalidRegex, "Unsupported escape sequence") },
        // Quantifiers.
        { "*", failure(Kind::unquantifiableCharacter, "Unquantifiable chacter") },
        { "?a", failure(Kind::unquantifiableCharacter, "Unquantifiable chacter") },
        { "+", failure(Kind::unquantifiableCharacter, "Unquantifiable chacter") },
        { "a**", failure(Kind::unquantifiableCharacter, "Unquantifiable chacter") },
        { "a+?", failure(Kind::unquantifiableCharacter, "Unquantifiable chacter") },
        { "(*)", failure(Kind::unquantifiableCharacter, "Unquantifiable chacter") },
        { "^*", failure(Kind::unquantifiableCharacter, "Unquantifiable chacter") },
        { "[a]*+", failure(Kind::unquantifiableCharacter, "Unquantifiable chacter") },
        // Anchors.
        { "a$b", failure(Kind::invalidRegex, "Invalid regex: unescaped $ in the middle") },
        { "$a", failure(Kind::invalidRegex, "Invalid regex: unescaped $ in the middle") },
        { "a^b", failure(Kind::invalidRegex, "Invalid regex: unescaped ^ in the middle") },
        { "(^a)", failure(Kind::invalidRegex, "Invalid regex: unescaped ^ in the middle") },
        // Alternation and counted repetition.
        { "a|b", failure(Kind::pipeCondition, "Pipe conditions not supported") },
        { "(a|", failure(Kind::pipeCondition, "Pipe conditions not supported") },
        { "a{2}", failure(Kind::digitRange, "Digit ranges not supported") },
        { "a}", failure(Kind::digitRange, "Digit ranges not supported") },
        { "a{2}|b", failure(Kind::digitRange, "Digit ranges not supported") },
        // Brackets.
        { "ab)", failure(Kind::unbalancedParentheses, "Unbalanced brackets") },
        { ")(", failure(Kind::unbalancedParentheses, "Unbalanced brackets") },
        { "(ab]", failure(Kind::unbalancedParentheses, "Unbalanced square brackets") },
        { "]", failure(Kind::unbalancedParentheses, "Unbalanced square brackets") },
        { "(ab", failure(Kind::unbalancedParentheses, "Unbalanced parentheses") },
        { "[ab", failure(Kind::unbalancedParentheses, "Unbalanced parentheses") },
        { "[[a]", failure(Kind::unbalancedParentheses, "Unbalanced parentheses") },
        { "[(]a(", failure(Kind::unbalancedParentheses, "Unbalanced parentheses") },
    });
}

TEST(SafariRegex, ErrorTextForms)
{
    struct FormCase {
        Kind kind;
        const char* message;
        const char* name;
        const char* description;
    };
    // One row per Kind; a new one needs a row here and a case in kindName. A raw string ends at
    // the first ")" followed by a quote, so a message that itself ends in ")" would need a custom
    // delimiter.
    const std::vector<FormCase> cases = {
        { Kind::invalidRegex, "Unsupported escape sequence", "invalidRegex",
            R"(invalidRegex(message: "Unsupported escape sequence"))" },
        { Kind::unquantifiableCharacter, "Unquantifiable chacter", "unquantifiableCharacter",
            R"(unquantifiableCharacter(message: "Unquantifiable chacter"))" },
        { Kind::digitRange, "Digit ranges not supported", "digitRange", R"(digitRange(message: "Digit ranges not supported"))" },
        { Kind::pipeCondition, "Pipe conditions not supported", "pipeCondition",
            R"(pipeCondition(message: "Pipe conditions not supported"))" },
        { Kind::nonASCII, "Found non-ASCII character", "nonASCII", R"(nonASCII(message: "Found non-ASCII character"))" },
        { Kind::unbalancedParentheses, "Unbalanced brackets", "unbalancedParentheses",
            R"(unbalancedParentheses(message: "Unbalanced brackets"))" },
        { Kind::unsupportedMetaCharacter, "x", "unsupportedMetaCharacter", R"(unsupportedMetaCharacter(message: "x"))" },
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.name);
        SafariRegexError error(c.kind, c.message);
        EXPECT_EQ(error.kindName(), c.name);
        EXPECT_EQ(error.description(), c.description);
    }
}

} // namespace
} // namespace velmora
