/*
 * Table-driven tests that feed rule texts to NetworkRule::parse for a chosen Safari version and
 * compare the resulting rule, or the error description, with what the table row expects. Accepted
 * rules go through parseOrFail, which turns an unexpected rejection into a test failure and a null
 * pointer the loops skip. Tests for rejections call parse directly and stop at the first text that
 * is wrongly accepted. The options are compared as one Fields value, while derived flags, URL
 * expressions, error order, version limits and badfilter matching each have a table of their own.
 * The tests share no mutable state, so they can run in any order.
 */
#include "ContentBlockerConverter/NetworkRules/NetworkRule.h"

#include <gtest/gtest.h>
#include <ostream>

namespace velmora {
namespace {

// Everything the options decide, in one comparable value.
struct Fields {
    // The defaults describe a rule without options, so a table row names only what its options
    // change and "{}" stands for "nothing changed". Designated initializers must follow
    // declaration order, so moving a member means reordering the rows and fieldsOf as well.
    bool isWhiteList = false;
    bool isImportant = false;
    // This flag says whether the party matters at all, and isThirdParty says which party is
    // wanted. No party option gives false/false, "$third-party" gives true/true and
    // "$~third-party" gives true/false, so the second flag means something only when the first is
    // set.
    bool isCheckThirdParty = false;
    bool isThirdParty = false;
    bool isMatchCase = false;
    bool isWebSocket = false;
    bool badfilter = false;
    // Starts with all eleven bits set (2047), not empty. A negated type such as "$~script" leaves
    // this at 2047 and sets bit 4 in `restricted` instead.
    std::uint16_t permitted = ContentType::allTypes;
    std::uint16_t restricted = 0;
    std::uint16_t enabled = 0;
    // Domain lists are compared as vectors, so their order and any duplicates count, not just the
    // set of names.
    std::vector<std::string> permittedDomains = {};
    std::vector<std::string> restrictedDomains = {};

    // Compares member by member, so a new member takes part at once. It must also be filled in by
    // fieldsOf, otherwise both sides keep the default and a wrong value goes unnoticed.
    friend bool operator==(const Fields&, const Fields&) = default;
};

// GoogleTest finds this function by argument-dependent lookup when EXPECT_EQ fails, so it has to
// stay in the namespace of Fields. Without it a mismatch would be shown as raw bytes. A member
// added to Fields needs a place here too, or two different values could print alike.
void PrintTo(const Fields& f, std::ostream* os)
{
    *os << "{whitelist " << f.isWhiteList << ", important " << f.isImportant << ", checkThirdParty " << f.isCheckThirdParty
        << ", thirdParty " << f.isThirdParty << ", matchCase " << f.isMatchCase << ", webSocket " << f.isWebSocket
        << ", badfilter " << f.badfilter << ", permitted " << f.permitted << ", restricted " << f.restricted << ", enabled "
        << f.enabled << ", permittedDomains " << testing::PrintToString(f.permittedDomains) << ", restrictedDomains "
        << testing::PrintToString(f.restrictedDomains) << "}";
}

// Reduces a parsed rule to the values its options set. The flags derived for exceptions, the URL
// pattern and disabledOptions are left out on purpose, since other checks cover them and a failure
// here then points at option handling.
Fields fieldsOf(const NetworkRule& rule)
{
    // The bit sets are unwrapped to their raw numbers so that rows can combine enumerators with
    // "|". For example, script | image is 4 | 1 = 5.
    return Fields {
        .isWhiteList = rule.isWhiteList,
        .isImportant = rule.isImportant,
        .isCheckThirdParty = rule.isCheckThirdParty,
        .isThirdParty = rule.isThirdParty,
        .isMatchCase = rule.isMatchCase,
        .isWebSocket = rule.isWebSocket,
        .badfilter = rule.badfilter,
        .permitted = rule.permittedContentType.rawValue,
        .restricted = rule.restrictedContentType.rawValue,
        .enabled = rule.enabledOptions.rawValue,
        .permittedDomains = rule.permittedDomains,
        .restrictedDomains = rule.restrictedDomains,
    };
}

// Parses a rule that is expected to be valid. On failure it records the error text and returns
// null, so each caller must test the pointer before using it. A fatal ASSERT is not possible here
// because those macros need a function returning void.
std::shared_ptr<NetworkRule> parseOrFail(std::string_view text, SafariVersion version)
{
    auto rule = NetworkRule::parse(text, version);
    // The streamed message is evaluated only when the check fails, so error() is not called on a
    // result that holds a rule.
    EXPECT_TRUE(rule.has_value()) << rule.error().description();
    return rule ? *rule : nullptr;
}

// One rule text and the option values it must produce. The view points at a string literal, which
// outlives the test.
struct OptionCase {
    std::string_view ruleText;
    Fields expected;
};

// The permitted types left once a document-level option is present. This is the request type with
// value 256, not Option::document, which is 128; the two bit sets are unrelated although some
// names coincide.
constexpr std::uint16_t documentType = ContentType::document;

// Runs for Safari 16 because the table contains "$ping" and an unrestricted blocking
// "$subdocument", which older versions reject.
TEST(NetworkRule, AppliesEveryOption)
{
    // Rows with several options show how they combine. In "$third-party,1p" the later option wins,
    // giving true/false for the party flags. "$script,~script" does not cancel out: bit 4 ends up
    // in both the permitted and the restricted set. In "$image,popup" the image bit is dropped and
    // only the document type, 256, remains. Names made only of underscores change nothing, even
    // with a value. "$websocket" also sets isWebSocket, while its negation does not.
    const std::vector<OptionCase> cases = {
        { "||example.org^", {} },
        { "||example.org^$all", {} },
        { "||example.org^$___", {} },
        { "||example.org^$_,__=anything", {} },
        // Party.
        { "||example.org^$third-party", { .isCheckThirdParty = true, .isThirdParty = true } },
        { "||example.org^$~first-party", { .isCheckThirdParty = true, .isThirdParty = true } },
        { "||example.org^$3p", { .isCheckThirdParty = true, .isThirdParty = true } },
        { "||example.org^$~1p", { .isCheckThirdParty = true, .isThirdParty = true } },
        { "||example.org^$~third-party", { .isCheckThirdParty = true } },
        { "||example.org^$first-party", { .isCheckThirdParty = true } },
        { "||example.org^$1p", { .isCheckThirdParty = true } },
        { "||example.org^$~3p", { .isCheckThirdParty = true } },
        { "||example.org^$third-party,1p", { .isCheckThirdParty = true } },
        // Case, importance, badfilter.
        { "||example.org^$match-case", { .isMatchCase = true } },
        { "||example.org^$match-case,~match-case", {} },
        { "||example.org^$important", { .isImportant = true } },
        { "||example.org^$badfilter", { .badfilter = true } },
        // Domains.
        { "||example.org^$domain=a.com|~b.com", { .permittedDomains = { "a.com" }, .restrictedDomains = { "b.com" } } },
        { "||example.org^$from=a.com|b.com", { .permittedDomains = { "a.com", "b.com" } } },
        { "||example.org^$domain=пример.рф", { .permittedDomains = { "xn--e1afmkfd.xn--p1ai" } } },
        // Document-level options: the rule then applies to documents only.
        { "||example.org^$popup", { .permitted = documentType, .enabled = Option::popup } },
        { "||example.org^$image,popup", { .permitted = documentType, .enabled = Option::popup } },
        { "||example.org^$document", { .permitted = documentType, .enabled = Option::document } },
        { "@@||example.org^$elemhide", { .isWhiteList = true, .permitted = documentType, .enabled = Option::elemhide } },
        { "@@||example.org^$ehide", { .isWhiteList = true, .permitted = documentType, .enabled = Option::elemhide } },
        { "@@||example.org^$generichide", { .isWhiteList = true, .permitted = documentType, .enabled = Option::generichide } },
        { "@@||example.org^$ghide", { .isWhiteList = true, .permitted = documentType, .enabled = Option::generichide } },
        { "@@||example.org^$genericblock", { .isWhiteList = true, .permitted = documentType, .enabled = Option::genericblock } },
        { "@@||example.org^$specifichide", { .isWhiteList = true, .permitted = documentType, .enabled = Option::specifichide } },
        { "@@||example.org^$shide", { .isWhiteList = true, .permitted = documentType, .enabled = Option::specifichide } },
        { "@@||example.org^$jsinject", { .isWhiteList = true, .permitted = documentType, .enabled = Option::jsinject } },
        { "@@||example.org^$urlblock", { .isWhiteList = true, .permitted = documentType, .enabled = Option::urlblock } },
        { "@@||example.org^$content", { .isWhiteList = true, .permitted = documentType, .enabled = Option::content } },
        { "@@||example.org^$document", { .isWhiteList = true, .permitted = documentType, .enabled = Option::document } },
        { "@@||example.org^$doc", { .isWhiteList = true, .permitted = documentType, .enabled = Option::document } },
        { "@@||example.org^$elemhide,elemhide", { .isWhiteList = true, .permitted = documentType, .enabled = Option::elemhide } },
        // Content types.
        { "||example.org^$script", { .permitted = ContentType::script } },
        { "||example.org^$~script", { .restricted = ContentType::script } },
        { "||example.org^$stylesheet", { .permitted = ContentType::stylesheet } },
        { "||example.org^$css", { .permitted = ContentType::stylesheet } },
        { "||example.org^$~stylesheet", { .restricted = ContentType::stylesheet } },
        { "||example.org^$~css", { .restricted = ContentType::stylesheet } },
        { "||example.org^$subdocument", { .permitted = ContentType::subdocument } },
        { "||example.org^$frame", { .permitted = ContentType::subdocument } },
        { "||example.org^$~subdocument", { .restricted = ContentType::subdocument } },
        { "||example.org^$~frame", { .restricted = ContentType::subdocument } },
        { "||example.org^$image", { .permitted = ContentType::image } },
        { "||example.org^$~image", { .restricted = ContentType::image } },
        { "||example.org^$xmlhttprequest", { .permitted = ContentType::xmlHttpRequest } },
        { "||example.org^$xhr", { .permitted = ContentType::xmlHttpRequest } },
        { "||example.org^$~xmlhttprequest", { .restricted = ContentType::xmlHttpRequest } },
        { "||example.org^$~xhr", { .restricted = ContentType::xmlHttpRequest } },
        { "||example.org^$media", { .permitted = ContentType::media } },
        { "||example.org^$~media", { .restricted = ContentType::media } },
        { "||example.org^$font", { .permitted = ContentType::font } },
        { "||example.org^$~font", { .restricted = ContentType::font } },
        { "||example.org^$websocket", { .isWebSocket = true, .permitted = ContentType::websocket } },
        { "||example.org^$~websocket", { .restricted = ContentType::websocket } },
        { "||example.org^$other", { .permitted = ContentType::other } },
        { "||example.org^$~other", { .restricted = ContentType::other } },
        { "||example.org^$ping", { .permitted = ContentType::ping } },
        { "||example.org^$~ping", { .restricted = ContentType::ping } },
        { "||example.org^$script,image", { .permitted = ContentType::script | ContentType::image } },
        { "||example.org^$script,~script", { .permitted = ContentType::script, .restricted = ContentType::script } },
        { "||example.org^$~script,~image", { .restricted = ContentType::script | ContentType::image } },
        // An escaped comma belongs to the option.
        { R"(||example.org^$domain=a.com\,b.com)", { .permittedDomains = { "a.com,b.com" } } },
    };
    for (const auto& testCase : cases) {
        // Adds the rule text to any failure reported in this iteration; otherwise the line number
        // alone would not tell which row failed.
        SCOPED_TRACE(testCase.ruleText);
        auto rule = parseOrFail(testCase.ruleText, SafariVersion::safari16());
        // The failure is already recorded, so the loop goes on and the remaining rows are still
        // checked.
        if (!rule)
            continue;
        EXPECT_EQ(fieldsOf(*rule), testCase.expected);
        // The rule keeps its text exactly as given, including the options, the backslash of an
        // escaped comma and a non-ASCII domain that is stored converted elsewhere.
        EXPECT_EQ(rule->ruleText, testCase.ruleText);
        // No row here may switch a document-level option off. The negated form "$~document" is
        // rejected as unsupported in ReportsEveryError.
        EXPECT_TRUE(rule->disabledOptions.isEmpty());
    }
}

// Rows fill the four flags by position. They are all bool, so swapping two members still compiles
// but silently changes what each row expects.
struct DerivedCase {
    std::string_view ruleText;
    bool isDocumentWhiteList;
    bool isUrlBlock;
    bool isCssExceptionRule;
    bool isJsInject;
};

// Checks the flags that classify an exception rule by its document-level options. At most one flag
// is set in each row.
TEST(NetworkRule, DerivesExceptionKinds)
{
    // "$document" wins over other options: with elemhide the enabled bits are 128 | 1 = 129 and
    // the rule still counts as a document exception. The other kinds need their option alone:
    // elemhide with generichide gives 1 | 2 = 3, and no flag is set. Without "@@", "$document"
    // sets none of them either.
    const std::vector<DerivedCase> cases = {
        { "@@||example.org^$document", true, false, false, false },
        { "@@||example.org^$document,elemhide", true, false, false, false },
        { "||example.org^$document", false, false, false, false },
        { "@@||example.org^", false, false, false, false },
        { "@@||example.org^$urlblock", false, true, false, false },
        { "@@||example.org^$genericblock", false, true, false, false },
        { "@@||example.org^$urlblock,genericblock", false, false, false, false },
        { "@@||example.org^$elemhide", false, false, true, false },
        { "@@||example.org^$generichide", false, false, true, false },
        { "@@||example.org^$elemhide,generichide", false, false, false, false },
        { "@@||example.org^$jsinject", false, false, false, true },
        { "@@||example.org^$elemhide,jsinject", false, false, false, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.ruleText);
        auto rule = parseOrFail(testCase.ruleText, SafariVersion::safari13());
        if (!rule)
            continue;
        EXPECT_EQ(rule->isDocumentWhiteList, testCase.isDocumentWhiteList);
        EXPECT_EQ(rule->isUrlBlock, testCase.isUrlBlock);
        EXPECT_EQ(rule->isCssExceptionRule, testCase.isCssExceptionRule);
        EXPECT_EQ(rule->isJsInject, testCase.isJsInject);
    }
}

// The expected pattern after "@@" and the options are removed, and the expression made from it.
struct PatternCase {
    std::string_view ruleText;
    std::string_view urlRuleText;
    // Null means that no expression exists because the pattern is empty, which differs from ".*",
    // the expression for the pattern "*".
    std::optional<std::string_view> urlRegExpSource;
};

TEST(NetworkRule, DerivesUrlPatternAndExpression)
{
    // In "/ads$/" the "$" is followed by "/", so it does not start the options. In
    // "||example.org^$" it is the last character and stays in the pattern, where it is escaped as
    // a literal. That also moves "^" away from the end, so it becomes an optional separator
    // instead of the group that ends the expression. Text between slashes is taken over as it is,
    // non-ASCII letters included.
    const std::vector<PatternCase> cases = {
        { "||example.org^", "||example.org^", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*example\.org([\/:&\?].*)?$)" },
        { "@@||example.org^$document", "||example.org^", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*example\.org([\/:&\?].*)?$)" },
        { "/ads$/", "/ads$/", "ads$" },
        { "/banner/$image", "/banner/", "banner" },
        { "/баннер/", "/баннер/", "баннер" },
        { "||example.org^$", "||example.org^$", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*example\.org[/:&?]?\$)" },
        { "*$domain=example.org", "*", ".*" },
        { "$domain=example.org", "", std::nullopt },
        { "@@$domain=example.org", "", std::nullopt },
        { "||example.org/Banner", "||example.org/Banner", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*example\.org\/Banner)" },
        // A non-ASCII host name is stored and matched in its "xn--" form,
        // wherever it occurs in the pattern.
        { "||пример.рф^", "||xn--e1afmkfd.xn--p1ai^", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*xn--e1afmkfd\.xn--p1ai([\/:&\?].*)?$)" },
        { "||пример.рф/?from=пример.рф", "||xn--e1afmkfd.xn--p1ai/?from=xn--e1afmkfd.xn--p1ai",
            R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*xn--e1afmkfd\.xn--p1ai\/\?from=xn--e1afmkfd\.xn--p1ai)" },
        { "@@|https://bücher.example/$document", "|https://xn--bcher-kva.example/",
            R"(^https:\/\/xn--bcher-kva\.example\/)" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.ruleText);
        auto rule = parseOrFail(testCase.ruleText, SafariVersion::safari16());
        if (!rule)
            continue;
        EXPECT_EQ(rule->urlRuleText, testCase.urlRuleText);
        EXPECT_EQ(rule->urlRegExpSource, testCase.urlRegExpSource);
        // The expectation is worked out from the stored pattern, not the whole rule:
        // "/banner/$image" ends in "image", yet its pattern ends in a slash. The size check keeps
        // a lone "/" from counting as both the opening and the closing slash.
        EXPECT_EQ(rule->isRegexRule(), testCase.urlRuleText.size() >= 2 && testCase.urlRuleText.starts_with('/')
                && testCase.urlRuleText.ends_with('/'));
    }
}

// The description is the full rendered error, so a row fixes both the kind of error and its
// wording. Changing a message means changing the rows that quote it.
struct ErrorCase {
    std::string_view ruleText;
    SafariVersion version;
    std::string_view description;
};

// Each row triggers one rejection for a given version; which error wins when several apply is
// mainly the subject of the next test.
TEST(NetworkRule, ReportsEveryError)
{
    // Safari 13 rejects "$ping" outright. Safari 14 accepts it but still refuses an unrestricted
    // blocking "$subdocument", so the two versions reach different checks with the same syntax.
    const auto v13 = SafariVersion::safari13();
    const auto v14 = SafariVersion::safari14();
    // "$from=" is reported under the name "$domain". In "$domain=a.b|cd" the first name passes and
    // the two-letter "cd" is too short. The host in "||é.a^" takes four bytes in UTF-8, and
    // extractDomain returns nothing for four bytes or fewer, so there is no host name to convert.
    // An excluded domain does not narrow "*", whereas a permitted one does, which is how
    // "//$domain=example.org" gets as far as the empty-expression error.
    const std::vector<ErrorCase> cases = {
        { "", v13, R"(invalidRule(message: "Rule is too short"))" },
        // Options.
        { "||example.org^$foo", v13, R"(invalidModifier(message: "Unsupported modifier: foo"))" },
        { "||example.org^$_x", v13, R"(invalidModifier(message: "Unsupported modifier: _x"))" },
        { "||example.org^$Image", v13, R"(invalidModifier(message: "Unsupported modifier: Image"))" },
        { "||example.org^$~important", v13, R"(invalidModifier(message: "Unsupported modifier: ~important"))" },
        { "@@||example.org^$~document", v13, R"(invalidModifier(message: "Unsupported modifier: ~document"))" },
        { "||example.org^$=image", v13, R"(invalidModifier(message: "Unsupported modifier: "))" },
        { "||example.org^$foo=bar", v13, R"(invalidModifier(message: "Unsupported modifier: foo"))" },
        { "||example.org^$third-party=1", v13, R"(invalidModifier(message: "Option third-party must not have value"))" },
        { "||example.org^$~script=x", v13, R"(invalidModifier(message: "Option ~script must not have value"))" },
        { "||example.org^$domain=", v13, R"(invalidModifier(message: "$domain cannot be empty"))" },
        { "||example.org^$from=", v13, R"(invalidModifier(message: "$domain cannot be empty"))" },
        { "||example.org^$domain=a.b|cd", v13, R"(invalidModifier(message: "Empty or too short domain specified"))" },
        { "||example.org^$domain=/ads/", v13,
            R"(invalidModifier(message: "Using regular expression for domain modifier is not supported"))" },
        { "||example.org^$ping", v13, R"(invalidModifier(message: "$ping is not supported"))" },
        { "||example.org^$~ping", v13, R"(invalidModifier(message: "$~ping is not supported"))" },
        // The version is checked before the value.
        { "||example.org^$ping=1", v13, R"(invalidModifier(message: "$ping is not supported"))" },
        { "||example.org^$ping=1", v14, R"(invalidModifier(message: "Option ping must not have value"))" },
        // Pattern.
        { "||example.org/é", v13, R"(invalidPattern(message: "Non ASCII characters are not supported"))" },
        { "||é.a^", v13, R"(invalidPattern(message: "Non ASCII characters are not supported"))" },
        // Validation.
        { "*", v13, R"(invalidPattern(message: "The rule is too wide, add domain restriction or make the pattern more specific"))" },
        { "||", v13, R"(invalidPattern(message: "The rule is too wide, add domain restriction or make the pattern more specific"))" },
        { "ab", v13, R"(invalidPattern(message: "The rule is too wide, add domain restriction or make the pattern more specific"))" },
        { "@@", v13, R"(invalidPattern(message: "The rule is too wide, add domain restriction or make the pattern more specific"))" },
        { "$image", v13, R"(invalidPattern(message: "The rule is too wide, add domain restriction or make the pattern more specific"))" },
        { "*$domain=~example.org", v13,
            R"(invalidPattern(message: "The rule is too wide, add domain restriction or make the pattern more specific"))" },
        { "//", v13, R"(invalidPattern(message: "The rule is too wide, add domain restriction or make the pattern more specific"))" },
        { "//$domain=example.org", v13, R"(invalidPattern(message: "Empty regular expression for URL"))" },
        { "||example.org^$elemhide", v13, R"(invalidModifier(message: "Blocking rule cannot use whitelist-only modifiers"))" },
        { "||example.org^$content", v13, R"(invalidModifier(message: "Blocking rule cannot use whitelist-only modifiers"))" },
        { "||example.org^$subdocument", v14,
            R"(invalidRule(message: "$subdocument blocking rules are allowed only along with third-party or if-domain modifiers"))" },
        { "||example.org^$frame,~third-party", v14,
            R"(invalidRule(message: "$subdocument blocking rules are allowed only along with third-party or if-domain modifiers"))" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.ruleText);
        auto rule = NetworkRule::parse(testCase.ruleText, testCase.version);
        // Fatal, unlike the checks in the other loops: reading error() from a successful result
        // would be invalid. The price is that the rows after a wrongly accepted rule are not run.
        ASSERT_FALSE(rule.has_value());
        EXPECT_EQ(rule.error().description(), testCase.description);
    }
}

// Fixes which error is reported when a rule has problems at several stages. Reordering the steps
// of parse or of the validation would change these results even though the same rules are still
// rejected.
TEST(NetworkRule, ChecksInTextOrderThenPatternThenValidation)
{
    // The rows are built so that a later problem would show if the order changed.
    // "$image,ping,foo" passes image, then stops at ping before the unknown foo is looked at.
    // "$elemhide" has an empty pattern and lacks "@@", and the width of the pattern is reported
    // first. Adding a permitted domain to "//$elemhide" lifts the width error, so the empty
    // expression comes next, still ahead of the whitelist-only check.
    const std::vector<ErrorCase> cases = {
        // The first failing option wins.
        { "||example.org^$foo,bar", SafariVersion::safari13(), R"(invalidModifier(message: "Unsupported modifier: foo"))" },
        { "||example.org^$third-party=1,foo", SafariVersion::safari13(),
            R"(invalidModifier(message: "Option third-party must not have value"))" },
        { "||example.org^$image,ping,foo", SafariVersion::safari13(), R"(invalidModifier(message: "$ping is not supported"))" },
        // Options fail before the pattern and before validation.
        { "||é/é$foo", SafariVersion::safari13(), R"(invalidModifier(message: "Unsupported modifier: foo"))" },
        { "*$foo", SafariVersion::safari13(), R"(invalidModifier(message: "Unsupported modifier: foo"))" },
        { "*$elemhide,domain=", SafariVersion::safari13(), R"(invalidModifier(message: "$domain cannot be empty"))" },
        // The pattern fails before validation.
        { "||example.org/é$elemhide", SafariVersion::safari13(),
            R"(invalidPattern(message: "Non ASCII characters are not supported"))" },
        // Validation order: too wide, empty expression, whitelist-only, subdocument.
        { "$elemhide", SafariVersion::safari13(),
            R"(invalidPattern(message: "The rule is too wide, add domain restriction or make the pattern more specific"))" },
        { "//$elemhide,domain=example.org", SafariVersion::safari13(),
            R"(invalidPattern(message: "Empty regular expression for URL"))" },
        { "||example.org^$elemhide,subdocument", SafariVersion::safari13(),
            R"(invalidModifier(message: "Blocking rule cannot use whitelist-only modifiers"))" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.ruleText);
        auto rule = NetworkRule::parse(testCase.ruleText, testCase.version);
        // Ends the test if a row is accepted, because the next check needs an error to read.
        ASSERT_FALSE(rule.has_value());
        EXPECT_EQ(rule.error().description(), testCase.description);
    }
}

// Records only whether the rule is accepted; the wording of rejections is checked in
// ReportsEveryError.
struct VersionCase {
    std::string_view ruleText;
    SafariVersion version;
    bool accepted;
};

// Pins the version at which an option starts to be accepted, and the combinations that lift the
// limit on older versions.
TEST(NetworkRule, GatesOptionsByVersion)
{
    // "$ping" needs version 14, and a blocking "$subdocument" on its own needs 15. The number
    // decides, not the factory function: safari16_4Plus(14.5) is still below 15. On older versions
    // third-party or a permitted domain lifts the limit, but an excluded domain or an additional
    // type such as image does not. "$subdocument,~subdocument" is accepted because the type is
    // also restricted, and exceptions are not limited.
    const std::vector<VersionCase> cases = {
        { "||example.org^$ping", SafariVersion::safari13(), false },
        { "||example.org^$ping", SafariVersion::safari14(), true },
        { "||example.org^$~ping", SafariVersion::safari12(), false },
        { "||example.org^$~ping", SafariVersion::safari16_4Plus(17.0), true },
        { "||example.org^$subdocument", SafariVersion::safari14(), false },
        { "||example.org^$subdocument", SafariVersion::safari16_4Plus(14.5), false },
        { "||example.org^$subdocument", SafariVersion::safari15(), true },
        { "||example.org^$subdocument,third-party", SafariVersion::safari11(), true },
        { "||example.org^$subdocument,domain=example.com", SafariVersion::safari11(), true },
        { "||example.org^$subdocument,domain=~example.com", SafariVersion::safari11(), false },
        { "||example.org^$subdocument,~subdocument", SafariVersion::safari11(), true },
        { "||example.org^$subdocument,image", SafariVersion::safari11(), false },
        { "@@||example.org^$subdocument", SafariVersion::safari11(), true },
        { "||example.org^$~subdocument", SafariVersion::safari11(), true },
        // Document-level options replace the permitted types.
        { "@@||example.org^$subdocument,elemhide", SafariVersion::safari11(), true },
    };
    for (const auto& testCase : cases) {
        // The same rule text occurs with several versions, so the trace needs both to identify a
        // row.
        SCOPED_TRACE(testing::Message() << testCase.ruleText << " for " << testCase.version.debugDescription());
        // Calls parse directly because a rejection is a valid outcome here; parseOrFail would
        // report it as a failure.
        auto rule = NetworkRule::parse(testCase.ruleText, testCase.version);
        EXPECT_EQ(rule.has_value(), testCase.accepted);
    }
}

// The first text is the rule that may be cancelled and the second is the one carrying
// "$badfilter". The roles are not interchangeable.
struct BadfilterCase {
    std::string_view ruleText;
    std::string_view badfilterText;
    bool negated;
};

// A badfilter rule cancels another rule only if the two agree in everything but the badfilter
// option itself, with a looser comparison for permitted domains.
TEST(NetworkRule, NegatesBadfilter)
{
    // Some pairs differ in a single field. "$document" and "$elemhide" both permit only the
    // document type, so just the enabled bits, 128 and 1, tell them apart. "$~image" and no option
    // both permit 2047 and differ only in the restricted bits, 1 and 0. The patterns must be the
    // same text, so a missing "^" is enough to prevent a match. For permitted domains, {one, two}
    // and {two} share a name and match, while an empty list against {one} does not.
    const std::vector<BadfilterCase> cases = {
        { "||example.com^", "||example.com^$badfilter", true },
        { "||example.com^$image", "||example.com^$badfilter", false },
        { "||example.com^", "||example.com^$image,badfilter", false },
        { "||example.com^$image", "||example.com^$image,badfilter", true },
        { "@@||example.com^", "||example.com^$badfilter", false },
        { "@@||example.com^$document", "@@||example.com^$document,badfilter", true },
        { "@@||example.com^$document", "@@||example.com^$elemhide,badfilter", false },
        { "||example.com^", "||example.com$badfilter", false },
        { "||example.com^$~image", "||example.com^$badfilter", false },
        // Permitted domains: any shared domain is enough; none on both sides also matches.
        { "||ads.example^$domain=one.example|two.example", "||ads.example^$domain=two.example,badfilter", true },
        { "||ads.example^$domain=one.example|two.example", "||ads.example^$domain=three.example,badfilter", false },
        { "||ads.example^$domain=one.example", "||ads.example^$badfilter", false },
        { "||ads.example^", "||ads.example^$domain=one.example,badfilter", false },
        // Restricted domains compare as ordered lists.
        { "||ads.example^$domain=~a.example|~b.example", "||ads.example^$domain=~a.example|~b.example,badfilter", true },
        { "||ads.example^$domain=~a.example|~b.example", "||ads.example^$domain=~b.example|~a.example,badfilter", false },
        { "||ads.example^$domain=~a.example", "||ads.example^$badfilter", false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testing::Message() << testCase.ruleText << " / " << testCase.badfilterText);
        auto rule = parseOrFail(testCase.ruleText, SafariVersion::safari16());
        auto badfilter = parseOrFail(testCase.badfilterText, SafariVersion::safari16());
        // Both rules are parsed before this test, so if both texts are rejected, both failures are
        // reported.
        if (!rule || !badfilter)
            continue;
        // negatesBadfilter expects an argument that carries "$badfilter". This confirms that the
        // row meets that condition, so a false result below comes from the comparison and not from
        // a badly written row.
        EXPECT_TRUE(badfilter->badfilter);
        EXPECT_EQ(rule->negatesBadfilter(*badfilter), testCase.negated);
    }
}

} // namespace
} // namespace velmora
