/*
 * Checks how a cosmetic rule text is taken apart: finding the marker, judging whether the content
 * needs extended CSS, and turning the whole text into a CosmeticRule or a SyntaxError. Each test
 * is a table of cases run by one loop, and SCOPED_TRACE puts the current case into a failure
 * report. The tests build on each other: marker and content checks come first, then whole rules
 * that depend on both, then rejected rules, and last the order in which competing errors are
 * reported. The cases share no state, so a row can be added without touching the others.
 */
#include "ContentBlockerConverter/CosmeticRules/CosmeticRule.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using M = CosmeticRuleMarker;
using Strings = std::vector<std::string>;

TEST(CosmeticRuleMarkerTest, MarkerTexts)
{
    // One pair for each of the twelve enumerators. The loop checks just what is listed, so a
    // marker added to the enum goes untested until a pair is added here.
    const std::vector<std::pair<M, std::string_view>> cases = {
        { M::elementHiding, "##" },
        { M::elementHidingException, "#@#" },
        { M::elementHidingExtCSS, "#?#" },
        { M::elementHidingExtCSSException, "#@?#" },
        { M::css, "#$#" },
        { M::cssException, "#@$#" },
        { M::cssExtCSS, "#$?#" },
        { M::cssExtCSSException, "#@$?#" },
        { M::js, "#%#" },
        { M::jsException, "#@%#" },
        { M::html, "$$" },
        { M::htmlException, "$@$" },
    };
    for (const auto& [marker, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(markerText(marker), text);
    }
}

// Offset and marker are checked together, because a wrong choice may show in only one of them:
// reading "#$?#" as another marker that starts at the same "#" would still give offset 11.
TEST(CosmeticRuleMarkerTest, FindsTheFirstMarker)
{
    struct Case {
        std::string_view text;
        // Byte offset into `text`, counted from 0. "example.org" has 11 bytes, so a marker right
        // behind it sits at 11.
        std::size_t position;
        M marker;
    };
    // In "x$#$#y" the "$" at 1 starts nothing because "#" follows it, and the scan then finds
    // "#$#" at 2. In "x#$$y" the "#" at 1 fails since "#$$" is no marker, yet the "$" at 2 must
    // still be tried as the start of "$$". Moving on by more than one byte after a failed start
    // would miss both.
    const std::vector<Case> cases = {
        { "##.banner", 0, M::elementHiding },
        { "example.org##.banner", 11, M::elementHiding },
        { "example.org#@#.banner", 11, M::elementHidingException },
        { "example.org#?#div", 11, M::elementHidingExtCSS },
        { "example.org#@?#div", 11, M::elementHidingExtCSSException },
        { "example.org#$#.ad { color: red }", 11, M::css },
        { "example.org#@$#.ad { color: red }", 11, M::cssException },
        { "example.org#$?#.ad { color: red }", 11, M::cssExtCSS },
        { "example.org#@$?#.ad { color: red }", 11, M::cssExtCSSException },
        { "example.org#%#window.x = 1", 11, M::js },
        { "example.org#@%#window.x = 1", 11, M::jsException },
        { "example.org$$script[tag]", 11, M::html },
        { "example.org$@$script[tag]", 11, M::htmlException },
        // Shortest texts: a marker may start at the second-to-last byte.
        { "a##", 1, M::elementHiding },
        { "a$$", 1, M::html },
        // "#" and "$" bytes that start no marker are skipped, in either order.
        { "a$b#c##d", 5, M::elementHiding },
        { "x$#$#y", 2, M::css },
        { "x#$$y", 2, M::html },
        { "a#b$@#c$@$", 7, M::htmlException },
        // The first marker wins, even inside what looks like content.
        { "a##b#@#c", 1, M::elementHiding },
        { "[$path=/a#%#b]##x", 9, M::js },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto match = findCosmeticRuleMarker(c.text);
        // Reading through an empty optional is undefined, so this has to end the test before the
        // comparisons. The cases after a failing one are then not run.
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->position, c.position);
        EXPECT_EQ(match->marker, c.marker);
    }
}

// A false hit here would turn a network rule into a page rule.
// "||ads.example.org^$script,third-party" and "/banner$/$image" hold lone "$" bytes with neither
// "$" nor "@$" behind them, so these must not be read as HTML markers.
TEST(CosmeticRuleMarkerTest, NetworkRulesAndShortTextsHaveNoMarker)
{
    // "##" is a complete marker but has only 2 bytes, so it is refused on length, whereas "a##" in
    // the test above is accepted at 3. "@@##.banner" and "||example.org##x" are refused on their
    // first byte, whatever follows. The incomplete group breaks off inside a longer marker:
    // "a#@$?" lacks the closing "#" of "#@$?#", and "a#@?x#" has another byte where that "#"
    // belongs.
    for (std::string_view text : {
             "", "##", "$$", "ab#", "ab$",
             // Network rules, also when a marker follows.
             "||example.org##x", "@@##.banner", "|http://a##b",
             "||ads.example.org^$script,third-party", "/banner$/$image", "example.org#anchor",
             // Incomplete markers; bytes past the end match nothing.
             "a#@", "a#@?", "a#@$", "a#@$?", "a#@%", "a#?", "a#$", "a#$?", "a#%", "a$@", "a$@#", "a#@?x#" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(findCosmeticRuleMarker(text).has_value());
    }
}

TEST(CosmeticRuleTest, ExtendedCssDependsOnContentAndVersion)
{
    // The versions lie on both sides of each boundary: 13 and 14 around ":is(", 16 and 16.4 around
    // ":has(". 17 is past the last boundary and shows that the answer for 16.4 also holds later.
    const SafariVersion v13 = SafariVersion::safari13();
    const SafariVersion v14 = SafariVersion::safari14();
    const SafariVersion v16 = SafariVersion::safari16();
    const SafariVersion v16_4 = SafariVersion::safari16_4();
    const SafariVersion v17 = SafariVersion::safari16_4Plus(17);
    struct Case {
        std::string_view content;
        SafariVersion version;
        bool extended;
    };
    // Contents that are extended on any version run on 17, the newest one here, and the plain ones
    // on 13, the oldest, so a wrong version condition has the best chance to show. Near misses
    // guard the exact match: "div:contains" lacks the "(", "div:hasx(a)" has a longer name, and
    // "div(has(a))" has no ":" before the name. In "0123456789abcd:contains(x)" the ":" is byte
    // 14, so the name starts at 15 and runs across the 16-byte mark.
    const std::vector<Case> cases = {
        // ":has(" is native from 16.4 on, ":is(" from 14 on.
        { "div:has(> a)", v13, true },
        { "div:has(> a)", v16, true },
        { "div:has(> a)", v16_4, false },
        { "div:has(> a)", v17, false },
        { "div:is(.a, .b)", v13, true },
        { "div:is(.a, .b)", v14, false },
        { "div:not(:has(a))", v16, true },
        { "div:not(:has(a))", v16_4, false },
        // Always extended.
        { "div:has-text(ad)", v17, true },
        { "div:contains(ad)", v17, true },
        { "div:matches-css(color: red)", v17, true },
        { "div:if(a)", v17, true },
        { "div:if-not(a)", v17, true },
        { "div:xpath(//a)", v17, true },
        { "div:nth-ancestor(2)", v17, true },
        { "div:upward(2)", v17, true },
        { "div:remove()", v17, true },
        { "div:matches-attr(a)", v17, true },
        { "div:matches-property(a)", v17, true },
        { "div:-abp-contains(ad)", v17, true },
        { "div:-abp-properties(a)", v17, true },
        { "[-ext-has='.x']", v17, true },
        { "div[-ext-contains=ad]", v17, true },
        // Plain CSS.
        { "div:not(.x)", v13, false },
        { "a:nth-child(2)", v13, false },
        { "a:b(c)", v13, false },
        { "div:contains", v13, false },
        { "div[-ex-has]", v13, false },
        { "div::before", v13, false },
        { "div:hasx(a)", v13, false },
        { "div(has(a))", v13, false },
        // Too short to be judged at all.
        { ":has(", v13, false },
        { "a:is(", v13, false },
        // A ":" as the last byte ends the test.
        { "div a:", v13, false },
        // Past the first 16 bytes, and a name across the 16-byte mark.
        { "div.a-long-class-name > span:contains(ad)", v17, true },
        { "div.a-long-class-name > span.another-one:not(.x)", v17, false },
        { "div.some-long-class-name[-ext-has='.x']", v17, true },
        { "0123456789abcd:contains(x)", v17, true },
        { "div.some-long-class-name a:", v13, false },
    };
    for (const Case& c : cases) {
        // The version belongs in the trace because the same content recurs with different answers;
        // "div:has(> a)" alone appears four times.
        SCOPED_TRACE(std::string(c.content) + " on " + c.version.debugDescription());
        EXPECT_EQ(isExtendedCssContent(c.content, c.version), c.extended);
    }
}

// What a successful parse must leave in the rule. The defaults describe a rule that has nothing
// but content, so a case names just the fields that differ, and the loop still compares the
// omitted ones: "##.banner" thereby also shows that no domain, path or scriptlet was set.
// Designated initializers must follow the declaration order, so moving a field here means
// reordering the cases that use it.
struct Expected {
    std::string_view content;
    bool isWhiteList = false;
    bool isElemhide = false;
    bool isInjectCss = false;
    bool isExtendedCss = false;
    bool isScript = false;
    bool isScriptlet = false;
    // Compared as a whole vector, so order and duplicates count. With
    // "[$domain=one.example,path=/p]two.example" the modifier's domain has to stand in front of
    // the listed one.
    Strings permitted = {};
    Strings restricted = {};
    // The value of the modifier with its delimiters but without the comma escape: `/\d+/` keeps
    // its slashes here, while pathRegExpSource holds the bare `\d+`.
    std::optional<std::string> pathModifier = {};
    // The regular expression made from the path. A plain value is escaped, so "/page" becomes
    // `\/page`; a value between slashes is taken over as a pattern.
    std::optional<std::string> pathRegExpSource = {};
    std::optional<std::string> scriptlet = {};
    // The JSON for the whole call. The scriptlet's name stands under "name" and is not repeated in
    // "args", so a call with a name alone has an empty list.
    std::optional<std::string> scriptletParam = {};
};

// The marker sets the type flags, and the content can only add the extended flag: "##div:is(.a,
// .b)" is extended on 13 but not on 14, while "#?#div" is extended on 16.4 although "div" is plain
// CSS. An exception marker sets isWhiteList and leaves the type flags as they are for the matching
// marker without "@".
TEST(CosmeticRuleTest, ParsesRules)
{
    struct Case {
        std::string_view text;
        SafariVersion version;
        Expected expected;
    };
    const SafariVersion v13 = SafariVersion::safari13();
    const SafariVersion v14 = SafariVersion::safari14();
    const SafariVersion v16 = SafariVersion::safari16();
    const SafariVersion v16_4 = SafariVersion::safari16_4();
    // "*" leaves both domain lists empty, "~" sends a domain to the restricted list without the
    // "~", and a non-ASCII domain is expected in its Punycode form. "[$path=|/page^]" shows both
    // anchors: the leading "|" becomes "^", and the trailing "^" becomes a group for a separator
    // or the end, so the pattern matches "/page" and "/page?x" but not "/pages".
    const std::vector<Case> cases = {
        { "##.banner", v13, { .content = ".banner", .isElemhide = true } },
        { "*##.banner", v13, { .content = ".banner", .isElemhide = true } },
        { "example.org#@#.banner", v13,
            { .content = ".banner", .isWhiteList = true, .isElemhide = true, .permitted = { "example.org" } } },
        { "example.org,~shop.example.org##.ad", v13,
            { .content = ".ad", .isElemhide = true, .permitted = { "example.org" }, .restricted = { "shop.example.org" } } },
        { "пример.рф##.ad", v13, { .content = ".ad", .isElemhide = true, .permitted = { "xn--e1afmkfd.xn--p1ai" } } },
        { "example.org##div:has(> a)", v16,
            { .content = "div:has(> a)", .isElemhide = true, .isExtendedCss = true, .permitted = { "example.org" } } },
        { "example.org##div:has(> a)", v16_4, { .content = "div:has(> a)", .isElemhide = true, .permitted = { "example.org" } } },
        { "##div:is(.a, .b)", v13, { .content = "div:is(.a, .b)", .isElemhide = true, .isExtendedCss = true } },
        { "##div:is(.a, .b)", v14, { .content = "div:is(.a, .b)", .isElemhide = true } },
        { "##div:-abp-contains(ad)", v16_4, { .content = "div:-abp-contains(ad)", .isElemhide = true, .isExtendedCss = true } },
        { "##[-ext-has='.x']", v16_4, { .content = "[-ext-has='.x']", .isElemhide = true, .isExtendedCss = true } },
        { "##a:b(c)", v13, { .content = "a:b(c)", .isElemhide = true } },
        // Extended-CSS markers are extended whatever the content.
        { "example.org#?#div", v16_4,
            { .content = "div", .isElemhide = true, .isExtendedCss = true, .permitted = { "example.org" } } },
        { "#@?#div", v16_4, { .content = "div", .isWhiteList = true, .isElemhide = true, .isExtendedCss = true } },
        { "example.org#$#.ad { display: none }", v13,
            { .content = ".ad { display: none }", .isInjectCss = true, .permitted = { "example.org" } } },
        { "#@$#.ad { display: none }", v13, { .content = ".ad { display: none }", .isWhiteList = true, .isInjectCss = true } },
        { "#$?#div:contains(a) { display: none }", v13,
            { .content = "div:contains(a) { display: none }", .isInjectCss = true, .isExtendedCss = true } },
        { "#@$?#div { display: none }", v13,
            { .content = "div { display: none }", .isWhiteList = true, .isInjectCss = true, .isExtendedCss = true } },
        // Only CSS injection forbids "url(".
        { "##a[href^=\"url(\"]", v13, { .content = "a[href^=\"url(\"]", .isElemhide = true } },
        // Script content gets the same extended-CSS test as any other.
        { "example.org#%#window.x = 1", v13, { .content = "window.x = 1", .isScript = true, .permitted = { "example.org" } } },
        { "#%#document.querySelector('a:has(b)')", v13,
            { .content = "document.querySelector('a:has(b)')", .isExtendedCss = true, .isScript = true } },
        // Without "(" it is no scriptlet call, just a script.
        { "#%#//scriptlet", v13, { .content = "//scriptlet", .isScript = true } },
        { "example.org#%#//scriptlet('log')", v13,
            { .content = "//scriptlet('log')",
                .isScript = true,
                .isScriptlet = true,
                .permitted = { "example.org" },
                .scriptlet = "log",
                .scriptletParam = R"({"name":"log","args":[]})" } },
        { "example.org#@%#//scriptlet('set-constant', 'ads', 'true')", v13,
            { .content = "//scriptlet('set-constant', 'ads', 'true')",
                .isWhiteList = true,
                .isScript = true,
                .isScriptlet = true,
                .permitted = { "example.org" },
                .scriptlet = "set-constant",
                .scriptletParam = R"({"name":"set-constant","args":["ads","true"]})" } },
        // Modifier blocks.
        { "[$path=/page]example.org##.ad", v13,
            { .content = ".ad",
                .isElemhide = true,
                .permitted = { "example.org" },
                .pathModifier = "/page",
                .pathRegExpSource = R"(\/page)" } },
        { R"([$path=/\d+/]##.ad)", v13,
            { .content = ".ad", .isElemhide = true, .pathModifier = R"(/\d+/)", .pathRegExpSource = R"(\d+)" } },
        { "[$path=|/page^]##.ad", v13,
            { .content = ".ad", .isElemhide = true, .pathModifier = "|/page^", .pathRegExpSource = R"(^\/page([\/:&\?].*)?$)" } },
        { "[$path=/]##.ad", v13, { .content = ".ad", .isElemhide = true, .pathModifier = "/", .pathRegExpSource = R"(\/)" } },
        { "[$domain=example.org|example.net]##.ad", v13,
            { .content = ".ad", .isElemhide = true, .permitted = { "example.org", "example.net" } } },
        { "[$from=example.org|~sub.example.org]##.ad", v13,
            { .content = ".ad", .isElemhide = true, .permitted = { "example.org" }, .restricted = { "sub.example.org" } } },
        // Modifier domains come first, then the domain list after "]".
        { "[$domain=one.example,path=/p]two.example,~three.example##.ad", v13,
            { .content = ".ad",
                .isElemhide = true,
                .permitted = { "one.example", "two.example" },
                .restricted = { "three.example" },
                .pathModifier = "/p",
                .pathRegExpSource = R"(\/p)" } },
        // The escape lets a comma into a modifier value.
        { R"([$path=/a\,b]##.ad)", v13,
            { .content = ".ad", .isElemhide = true, .pathModifier = "/a,b", .pathRegExpSource = R"(\/a,b)" } },
        { "[$]##.ad", v13, { .content = ".ad", .isElemhide = true } },
        { "[$domain=example.org]#$#.ad { color: red }", v13,
            { .content = ".ad { color: red }", .isInjectCss = true, .permitted = { "example.org" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = CosmeticRule::parse(c.text, c.version);
        // Has to come before the double dereference below: the first "*" opens the result, which
        // is undefined for an error, and the second opens the shared_ptr inside it.
        ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
        const CosmeticRule& rule = **parsed;
        const Expected& e = c.expected;
        EXPECT_TRUE(rule.isCosmeticRule());
        // The text must be kept as written, even where domains are converted or a path value loses
        // its escape.
        EXPECT_EQ(rule.ruleText, c.text);
        EXPECT_EQ(rule.content, e.content);
        EXPECT_EQ(rule.isWhiteList, e.isWhiteList);
        // Expected has no field for this, because no case in the table may come out important.
        EXPECT_FALSE(rule.isImportant);
        EXPECT_EQ(rule.isElemhide, e.isElemhide);
        EXPECT_EQ(rule.isInjectCss, e.isInjectCss);
        EXPECT_EQ(rule.isExtendedCss, e.isExtendedCss);
        EXPECT_EQ(rule.isScript, e.isScript);
        EXPECT_EQ(rule.isScriptlet, e.isScriptlet);
        EXPECT_EQ(rule.permittedDomains, e.permitted);
        EXPECT_EQ(rule.restrictedDomains, e.restricted);
        EXPECT_EQ(rule.pathModifier, e.pathModifier);
        EXPECT_EQ(rule.pathRegExpSource, e.pathRegExpSource);
        // An unset optional equals only another unset one. "#%#//scriptlet", which has no "(",
        // must therefore leave both scriptlet fields unset and not filled with an empty text.
        EXPECT_EQ(rule.scriptlet, e.scriptlet);
        EXPECT_EQ(rule.scriptletParam, e.scriptletParam);
    }
}

// Kind and message are checked separately because one does not follow from the other: an empty
// "$path" reports invalidRule, an empty "$domain" invalidModifier.
TEST(CosmeticRuleTest, RejectsBadRules)
{
    using K = SyntaxError::Kind;
    struct Case {
        std::string_view text;
        K kind;
        std::string_view message;
    };
    // The forbidden style is written "URL(", "uRl(" and "url(", so the check has to ignore case,
    // and it applies to "#@$#" exceptions as well. "example.org,##.ad" fails because the trailing
    // comma leaves an empty last entry, and "ab##.ad" because two bytes are too few for a domain.
    // "[$from]" has no "=" and counts as an empty value; its message says "$domain" since both
    // names share it. "[$Domain=example.org]" shows that modifier names are case-sensitive.
    const std::vector<Case> cases = {
        { "example.org", K::invalidRule, "Not a cosmetic rule" },
        { "||example.org##x", K::invalidRule, "Not a cosmetic rule" },
        { "example.org##", K::invalidRule, "Rule content is empty" },
        { "example.org#@$?#", K::invalidRule, "Rule content is empty" },
        // The empty-content check comes before the rule-type check.
        { "example.org$$", K::invalidRule, "Rule content is empty" },
        { "example.org$$script[tag]", K::invalidRule, "Unsupported rule type" },
        { "example.org$@$script[tag]", K::invalidRule, "Unsupported rule type" },
        { "example.org#$#.ad { background: URL(x.png) }", K::invalidRule, "Forbidden style in a CSS rule" },
        { "#$?#.ad { background:uRl(x.png) }", K::invalidRule, "Forbidden style in a CSS rule" },
        { "#@$#.ad { background: url(x.png) }", K::invalidRule, "Forbidden style in a CSS rule" },
        { "#%#//scriptlet(", K::invalidRule, "Invalid scriptlet params" },
        { "#%#//scriptlet()", K::invalidRule, "Invalid scriptlet params" },
        { "#%#//scriptlet(log)", K::invalidRule, "Invalid scriptlet arguments string" },
        // Domain part.
        { "ab##.ad", K::invalidModifier, "Empty or too short domain specified" },
        { "example.org,##.ad", K::invalidModifier, "Empty or too short domain specified" },
        { "/ads/##.ad", K::invalidModifier, "Using regular expression for domain modifier is not supported" },
        // Modifier block.
        { "[domain=example.org]##.ad", K::invalidModifier, "Invalid cosmetic rule modifier" },
        { "[$domain=example.org##.ad", K::invalidModifier, "Invalid cosmetic rule modifier" },
        { "[]##.ad", K::invalidModifier, "Invalid cosmetic rule modifier" },
        { "[$foo=1]##.ad", K::invalidModifier, "Unsupported modifier foo" },
        { "[$Domain=example.org]##.ad", K::invalidModifier, "Unsupported modifier Domain" },
        { "[$domain=]##.ad", K::invalidModifier, "$domain modifier cannot be empty" },
        { "[$from]##.ad", K::invalidModifier, "$domain modifier cannot be empty" },
        { "[$domain=ab]##.ad", K::invalidModifier, "Empty or too short domain specified" },
        { "[$path=]##.ad", K::invalidRule, "$path modifier cannot be empty" },
        { "[$path]##.ad", K::invalidRule, "$path modifier cannot be empty" },
        { "[$path=//]##.ad", K::invalidModifier, "Empty regular expression for path" },
        { "[$path=/é]##.ad", K::invalidPattern, "Non ASCII characters are not supported" },
        { "[$path=/p]ab##.ad", K::invalidModifier, "Empty or too short domain specified" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = CosmeticRule::parse(c.text, SafariVersion::safari16_4());
        // error() may be called only on a failed result, so an unexpected success has to end the
        // test here.
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error().message(), c.message);
        EXPECT_EQ(parsed.error().kind(), c.kind);
    }
}

// Each text holds at least two faults, and the message tells which check came first. Swapping two
// steps in parse() would still reject these rules, but with another message.
TEST(CosmeticRuleTest, ReportsTheFirstFailureInCheckOrder)
{
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // "[$foo=1,domain=]" and "[$domain=,foo=1]" hold the same two faults in opposite order, so the
    // place in the text decides and not the modifier's name. "[$domain=ab,bar]a##.ad" has three:
    // "ab" is too short, "bar" is unknown, and "a" is too short again. Its message rules out that
    // "bar" came first but would be the same for "ab" and "a"; "[$bar]ab##.ad" then shows that the
    // block is checked before the list.
    const std::vector<Case> cases = {
        // Scriptlet before the domain part.
        { "ab#%#//scriptlet(log)", "Invalid scriptlet arguments string" },
        // Domain part before the forbidden style.
        { "ab#$#.ad { background: url(x) }", "Empty or too short domain specified" },
        { "[$foo=1]#$#.ad { background: url(x) }", "Unsupported modifier foo" },
        // Modifiers in text order, then the domain list after "]".
        { "[$foo=1,domain=]##.ad", "Unsupported modifier foo" },
        { "[$domain=,foo=1]##.ad", "$domain modifier cannot be empty" },
        { "[$path=//,path=]##.ad", "Empty regular expression for path" },
        { "[$domain=ab,bar]a##.ad", "Empty or too short domain specified" },
        { "[$bar]ab##.ad", "Unsupported modifier bar" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = CosmeticRule::parse(c.text, SafariVersion::safari13());
        ASSERT_FALSE(parsed.has_value());
        // The kind would not separate the competing faults: both of those in "[$foo=1,domain=]"
        // are invalidModifier.
        EXPECT_EQ(parsed.error().message(), c.message);
    }
}

} // namespace
} // namespace velmora
