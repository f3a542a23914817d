#include "ContentBlockerConverter/ForeignSyntax/RuleConverter.h"

#include "ContentBlockerConverter/CosmeticRules/ScriptletParser.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include <gtest/gtest.h>

// Counts heap allocations made while a test has switched counting on, so the
// pass-through path can be checked to copy nothing.
namespace {
std::atomic<bool> countAllocations { false };
std::atomic<std::size_t> allocations { 0 };
} // namespace

void* operator new(std::size_t size)
{
    if (countAllocations.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Out of line, so that the compiler does not pair the inlined free() with a
// new-expression and warn about a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace velmora {
namespace {

using Texts = RuleConverter::Texts;

struct Case {
    std::string_view line;
    Texts expected;
};

// Runs each case through both interfaces: convertRuleText gives the texts,
// and rewrite gives nothing exactly when the line passes through unchanged.
void expectConversions(const std::vector<Case>& cases)
{
    const RuleConverter& converter = RuleConverter::shared();
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(converter.convertRuleText(line), expected);
        bool passesThrough = expected.size() == 1 && expected[0] == std::string(line);
        EXPECT_EQ(converter.rewrite(line).has_value(), !passesThrough);
    }
}

Texts unchanged(std::string_view line) { return Texts { std::string(line) }; }

TEST(RuleConverterTest, ConstantTexts)
{
    EXPECT_EQ(RuleConverter::UBO_SCRIPTLET_MASK, "##+js");
    EXPECT_EQ(RuleConverter::UBO_SCRIPTLET_EXCEPTION_MASK, "#@#+js");
    EXPECT_EQ(RuleConverter::UBO_CSS_STYLE_MASK, ":style(");
    EXPECT_EQ(RuleConverter::TARVOLD_SCRIPTLET_MASK, "${domains}#%#//scriptlet(${args})");
    EXPECT_EQ(RuleConverter::TARVOLD_SCRIPTLET_EXCEPTION_MASK, "${domains}#@%#//scriptlet(${args})");
}

TEST(RuleConverterTest, NativeLinesPassThrough)
{
    expectConversions({
        { "", unchanged("") },
        { "||example.org^", unchanged("||example.org^") },
        { "||example.org^$script,third-party", unchanged("||example.org^$script,third-party") },
        { "@@||example.org^$document", unchanged("@@||example.org^$document") },
        { "example.org##.banner", unchanged("example.org##.banner") },
        { "example.org###banner", unchanged("example.org###banner") },
        { "example.org#@#.banner", unchanged("example.org#@#.banner") },
        { "example.org#%#//scriptlet('log')", unchanged("example.org#%#//scriptlet('log')") },
        // Only "##" and "#@#" rules get the style rewrite.
        { "example.org#?#div:style(color: red)", unchanged("example.org#?#div:style(color: red)") },
        // The scriptlet masks are compared case-sensitively.
        { "example.org##+JS(foo)", unchanged("example.org##+JS(foo)") },
        // A "denyallow=" inside a cosmetic rule is not an option.
        { "example.org##.denyallow=x", unchanged("example.org##.denyallow=x") },
    });
}

TEST(RuleConverterTest, ForeignScriptlets)
{
    expectConversions({
        { "example.org##+js(set-constant, ads, true)", { R"(example.org#%#//scriptlet("ubo-set-constant", "ads", "true"))" } },
        { "example.org#@#+js(nobab)", { R"(example.org#@%#//scriptlet("ubo-nobab"))" } },
        // Empty domains stay empty; single-quoted arguments are re-quoted.
        { "##+js(set-constant, 'ads', 'true')", { R"(#%#//scriptlet("ubo-set-constant", "ads", "true"))" } },
        { "a.com,b.com##+js(aopr, ads)", { R"(a.com,b.com#%#//scriptlet("ubo-aopr", "ads"))" } },
        // ", " splits first; "," only when that gives a single piece.
        { "##+js(a,b,c)", { R"(#%#//scriptlet("ubo-a", "b", "c"))" } },
        { "##+js(a,b, c)", { R"(#%#//scriptlet("ubo-a,b", "c"))" } },
        { "##+js(a,,b)", { R"(#%#//scriptlet("ubo-a", "", "b"))" } },
        { "##+js(a,  b)", { R"(#%#//scriptlet("ubo-a", " b"))" } },
        // Arguments run from the first "(" to the last ")".
        { "example.org##+js(set, (x))", { R"~(example.org#%#//scriptlet("ubo-set", "(x)"))~" } },
        { R"(##+js(x, "q"))", { R"(#%#//scriptlet("ubo-x", "q"))" } },
        { R"(##+js(x, 'say "hi"'))", { R"(#%#//scriptlet("ubo-x", 'say "hi"'))" } },
        // An argument holding double quotes is single-quoted.
        { R"(##+js(ra, data-x, a[data-x="1"]))", { R"(#%#//scriptlet("ubo-ra", "data-x", 'a[data-x="1"]'))" } },
        // "\," is a comma inside an argument.
        { R"(##+js(aeld, /^load[A-Za-z]{12\,}/))", { R"(#%#//scriptlet("ubo-aeld", "/^load[A-Za-z]{12,}/"))" } },
        { R"(##+js(rpnt, script, a\, b, c))", { R"(#%#//scriptlet("ubo-rpnt", "script", "a, b", "c"))" } },
        { R"(##+js(a,b\,c,d))", { R"(#%#//scriptlet("ubo-a", "b,c", "d"))" } },
        // A quoted argument runs to its closing quote, separators and all.
        { "##+js(set-attr, 'a, b', src)", { R"(#%#//scriptlet("ubo-set-attr", "a, b", "src"))" } },
        { R"(##+js(trusted-set, ua, '{"value": "a, b"}'))", { R"(#%#//scriptlet("ubo-trusted-set", "ua", '{"value": "a, b"}'))" } },
        { R"(##+js(x, "a, b", c))", { R"(#%#//scriptlet("ubo-x", "a, b", "c"))" } },
        { "##+js(x, 'a, b)", { R"(#%#//scriptlet("ubo-x", "'a", "b"))" } },
        // The mask is a prefix test: "+jsx" still starts with "+js".
        { "##+jsx(foo)", { R"(#%#//scriptlet("ubo-foo"))" } },
        // A placeholder-like domain part is copied, not filled.
        { "${args}##+js(foo)", { R"(${args}#%#//scriptlet("ubo-foo"))" } },
    });
}

TEST(RuleConverterTest, UnreadableForeignScriptletsGiveAnAbsentElement)
{
    expectConversions({
        { "example.org##+js", { std::nullopt } },
        { "##+js", { std::nullopt } },
        { "example.org##+js()", { std::nullopt } },
        { "example.org##+js(", { std::nullopt } },
        { "example.org##+js)", { std::nullopt } },
        { "example.org##+js)x(", { std::nullopt } },
        { "example.org#@#+js", { std::nullopt } },
    });
}

TEST(RuleConverterTest, Snippets)
{
    expectConversions({
        { "example.org#$#log; abort-on-property-read ads",
            { R"(example.org#%#//scriptlet("abp-log"))", R"(example.org#%#//scriptlet("abp-abort-on-property-read", "ads"))" } },
        { "example.org#@$#log", { R"(example.org#@%#//scriptlet("abp-log"))" } },
        { "#$#log", { R"(#%#//scriptlet("abp-log"))" } },
        // Quoted runs are one token each, whatever they contain.
        { "example.org#$#hide-if-contains 'ad text' div", { R"(example.org#%#//scriptlet("abp-hide-if-contains", "ad text", "div"))" } },
        { R"(example.org#$#log "a b" 'c')", { R"(example.org#%#//scriptlet("abp-log", "a b", "c"))" } },
        { R"(example.org#$#log 'it"s')", { R"(example.org#%#//scriptlet("abp-log", 'it"s'))" } },
        // An unclosed quote starts an ordinary run.
        { "example.org#$#log 'a b", { R"(example.org#%#//scriptlet("abp-log", "'a", "b"))" } },
        // Tokens are separated by any white space, not only blanks.
        { "example.org#$#log\ta\xC2\xA0" "b", { R"(example.org#%#//scriptlet("abp-log", "a", "b"))" } },
        // Only "; " separates snippets.
        { "example.org#$#a;b", { R"(example.org#%#//scriptlet("abp-a;b"))" } },
        { "example.org#$#a; ; b", { R"(example.org#%#//scriptlet("abp-a"))", "example.org#%#//scriptlet()", R"(example.org#%#//scriptlet("abp-b"))" } },
        // A snippet with no token leaves an empty call for the scriptlet parser to reject.
        { "example.org#$#", { "example.org#%#//scriptlet()" } },
        // Braces without the CSS-injection shape are snippet arguments.
        { "example.org#$#log {x", { R"(example.org#%#//scriptlet("abp-log", "{x"))" } },
        { "example.org#$#{x}", { R"(example.org#%#//scriptlet("abp-{x}"))" } },
    });
}

TEST(RuleConverterTest, CssInjectionIsNotASnippet)
{
    expectConversions({
        { "example.org#$#.ad { display: none }", unchanged("example.org#$#.ad { display: none }") },
        { "example.org#@$#.ad { display: none }", unchanged("example.org#@$#.ad { display: none }") },
        { "example.org#$#.ad{display:none}", unchanged("example.org#$#.ad{display:none}") },
        { "example.org#$#.ad {}", unchanged("example.org#$#.ad {}") },
        // The extended-CSS injection markers are never snippets.
        { "example.org#$?#.ad:has(a) { display: none }", unchanged("example.org#$?#.ad:has(a) { display: none }") },
    });
}

TEST(RuleConverterTest, Styles)
{
    expectConversions({
        { "example.org##.ad:style(display: none)", { "example.org#$#.ad { display: none }" } },
        { "example.org##.ad:style(color: red)", { "example.org#$#.ad { color: red }" } },
        { "example.org#@#.ad:style(color: red)", { "example.org#@$#.ad { color: red }" } },
        { "##.ad:style(color: red)", { "#$#.ad { color: red }" } },
        // An id selector right after the marker keeps its "#".
        { "example.org###banner:style(color: red)", { "example.org#$##banner { color: red }" } },
        // Only the rule's own marker changes, not the same bytes in the selector.
        { R"(example.org##a[title="x##y"]:style(color: red))", { R"(example.org#$#a[title="x##y"] { color: red })" } },
        { R"(example.org#@#a[title="x#@#y"]:style(color: red))", { R"(example.org#@$#a[title="x#@#y"] { color: red })" } },
        // The last user-perceived character goes, with its combining mark.
        { "example.org##.ad:style(color: red)\xCC\x81", { "example.org#$#.ad { color: red }" } },
        // Whatever the last character is, it is dropped.
        { "example.org##.ad:style(color: red", { "example.org#$#.ad { color: re }" } },
    });
}

TEST(RuleConverterTest, Denyallow)
{
    expectConversions({
        { "*$script,domain=example.org,denyallow=cdn.example.net",
            { "*$script,domain=example.org", "@@||cdn.example.net$script,domain=example.org" } },
        { "@@/ads.js$domain=example.org,denyallow=cdn.example.net",
            { "@@/ads.js$domain=example.org", "||cdn.example.net/ads.js$domain=example.org,important",
                "||cdn.example.net/*/ads.js$domain=example.org,important" } },
        // Generic rule, two domains: three texts.
        { "*$script,domain=example.org,denyallow=a.example.net|b.example.net",
            { "*$script,domain=example.org", "@@||a.example.net$script,domain=example.org", "@@||b.example.net$script,domain=example.org" } },
        // Non-generic rule, two domains: five texts.
        { "/ads.js$script,domain=example.org,denyallow=a.example.net|b.example.net",
            { "/ads.js$script,domain=example.org", "@@||a.example.net/ads.js$script,domain=example.org",
                "@@||a.example.net/*/ads.js$script,domain=example.org", "@@||b.example.net/ads.js$script,domain=example.org",
                "@@||b.example.net/*/ads.js$script,domain=example.org" } },
        // A pattern without a leading "/" is taken whole as the path.
        { "ads.js$domain=example.org,denyallow=cdn.example.net",
            { "ads.js$domain=example.org", "@@||cdn.example.net/ads.js$domain=example.org",
                "@@||cdn.example.net/*/ads.js$domain=example.org" } },
        // The empty pattern and a lone "/" are generic.
        { "$script,domain=example.org,denyallow=cdn.example.net",
            { "$script,domain=example.org", "@@||cdn.example.net$script,domain=example.org" } },
        { "/$script,domain=example.org,denyallow=cdn.example.net",
            { "/$script,domain=example.org", "@@||cdn.example.net$script,domain=example.org" } },
        { "@@*$domain=example.org,denyallow=cdn.example.net",
            { "@@*$domain=example.org", "||cdn.example.net$domain=example.org,important" } },
        // The denyallow option may stand anywhere; every copy equal to it goes.
        { "*$denyallow=cdn.example.net,script,domain=example.org",
            { "*$script,domain=example.org", "@@||cdn.example.net$script,domain=example.org" } },
        { "*$denyallow=a.net,domain=example.org,denyallow=a.net", { "*$domain=example.org", "@@||a.net$domain=example.org" } },
        // Only the first denyallow option is rewritten; a second one stays for the parser to reject.
        { "*$denyallow=a.net,domain=example.org,denyallow=b.net",
            { "*$domain=example.org,denyallow=b.net", "@@||a.net$domain=example.org,denyallow=b.net" } },
        // Empty options are kept in place.
        { "*$script,,domain=example.org,denyallow=a.net", { "*$script,,domain=example.org", "@@||a.net$script,,domain=example.org" } },
    });
}

TEST(RuleConverterTest, DenyallowRewritesDeclined)
{
    const std::vector<std::string_view> lines = {
        "||example.org^$domain=example.net,denyallow=cdn.example.org",
        "|https://example.org/$domain=example.net,denyallow=cdn.example.org",
        "*$script,denyallow=cdn.example.org",
        "*$script,domain=example.org,denyallow=~cdn.example.org",
        "*$script,domain=example.org,denyallow=*.example.org",
        "*$script,domain=example.org,denyallow=a.example.org|~b.example.org",
        // No options at all.
        "/path/denyallow=1",
        // An empty entry would allow everything on the domain.
        "*$script,domain=example.org,denyallow=a.example.net|",
        "*$script,domain=example.org,denyallow=",
    };
    std::vector<Case> cases;
    for (std::string_view line : lines)
        cases.push_back({ line, unchanged(line) });
    expectConversions(cases);
}

TEST(RuleConverterTest, QuotingArguments)
{
    // What the quoted argument is, and what the scriptlet parser reads back
    // from it: the argument as meant, or, where the native syntax has no
    // form for it (both kinds of quote, or a backslash before the closing
    // quote), what it has always been made into.
    struct QuoteCase {
        std::string_view argument;
        std::string_view quoted;
        std::string_view readBack;
    };
    const std::vector<QuoteCase> cases = {
        // Shorter than 2 bytes.
        { "", R"("")", "" },
        { "a", R"("a")", "a" },
        { R"(")", R"('"')", R"(")" },
        { "'", R"("'")", "'" },
        // Single-quoted: white space and single quotes stripped from both ends.
        { "'it'", R"("it")", "it" },
        { "' it '", R"("it")", "it" },
        { "'\tit\t'", R"("it")", "it" },
        { "'\xC2\xA0it\xE2\x80\x83'", R"("it")", "it" },
        { "''", R"("")", "" },
        { "'''", R"("")", "" },
        { "'a'b'", R"("a'b")", "a'b" },
        { R"('say "hi"')", R"('say "hi"')", R"(say "hi")" },
        { "'\xC3\xA9'", "\"\xC3\xA9\"", "\xC3\xA9" },
        // Line breaks are not stripped.
        { "'\nit'", "\"\nit\"", "\nit" },
        { "'x\xC2\x85'", "\"x\xC2\x85\"", "x\xC2\x85" },
        // Double-quoted: white space and double quotes stripped.
        { R"("ab")", R"("ab")", "ab" },
        { R"(" ab ")", R"("ab")", "ab" },
        { R"("")", R"("")", "" },
        { R"("a"b")", R"('a"b')", R"(a"b)" },
        { R"("'a'")", R"("'a'")", "'a'" },
        // Anything else is taken as it is.
        { "ab", R"("ab")", "ab" },
        { R"(a"b)", R"('a"b')", R"(a"b)" },
        { R"(a[data-x="1"])", R"('a[data-x="1"]')", R"(a[data-x="1"])" },
        { R"({"type":"cors"})", R"('{"type":"cors"}')", R"({"type":"cors"})" },
        { "'a", R"("'a")", "'a" },
        { "a'", R"("a'")", "a'" },
        { R"("a)", R"('"a')", R"("a)" },
        { " 'a' ", R"(" 'a' ")", " 'a' " },
        // No form reads back as meant: made what it has always been made.
        { R"(a"b'c)", R"("a"b'c")", "" },
        { R"('it's "x"')", R"("it's \"x\"")", R"(it's \"x\")" },
        { R"(a"b\)", R"("a"b\")", "" },
    };
    for (const auto& [argument, quoted, readBack] : cases) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(RuleConverter::quoteArgument(argument), quoted);
        auto read = ScriptletParser::parseArguments(quoted, ',');
        if (read && read->size() == 1)
            EXPECT_EQ(read->front(), readBack);
        else
            EXPECT_EQ(readBack, "") << "the parser read no single argument";
    }
}

TEST(RuleConverterTest, CharacterSets)
{
    struct SetCase {
        char32_t codePoint;
        bool inSingle;
        bool inDouble;
    };
    const std::vector<SetCase> cases = {
        { U' ', true, true },
        { U'\t', true, true },
        { 0xA0, true, true },
        { 0x3000, true, true },
        { U'\'', true, false },
        { U'"', false, true },
        { U'\n', false, false },
        { U'\r', false, false },
        { 0x2028, false, false },
        { U'a', false, false },
        { 0x200B, false, false }, // zero-width space is not white space
    };
    for (const auto& [codePoint, inSingle, inDouble] : cases) {
        SCOPED_TRACE(static_cast<unsigned>(codePoint));
        EXPECT_EQ(RuleConverter::Chars::whitespacesAndSingleQuote.contains(codePoint), inSingle);
        EXPECT_EQ(RuleConverter::Chars::whitespacesAndDoubleQuote.contains(codePoint), inDouble);
    }
}

TEST(RuleConverterTest, StylePairs)
{
    const std::vector<std::pair<std::string_view, std::string_view>> expected = {
        { "##", "#$#" },
        { "#@#", "#@$#" },
        { "#?#", "#$?#" },
        { "#@?#", "#@$?#" },
    };
    ASSERT_EQ(RuleConverter::stylePairs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(RuleConverter::stylePairs[i], expected[i]);
}

TEST(RuleConverterTest, PassThroughCopiesNothing)
{
    const RuleConverter& converter = RuleConverter::shared();
    const std::vector<std::string_view> lines = {
        "||example.org^$script,third-party",
        "@@||example.org^$document",
        "/banner/*/ads.js",
        "example.org##.banner",
        "example.org#@#.banner",
        "example.org#$#.ad { display: none }",
        "example.org#%#//scriptlet('log')",
    };
    for (std::string_view line : lines) {
        SCOPED_TRACE(line);
        allocations = 0;
        countAllocations = true;
        bool rewritten = converter.rewrite(line).has_value();
        countAllocations = false;
        EXPECT_FALSE(rewritten);
        EXPECT_EQ(allocations.load(), 0u);
    }
}

TEST(RuleConverterTest, SharedFromManyThreads)
{
    std::vector<const RuleConverter*> seen(4);
    std::vector<Texts> results(4);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            threads.emplace_back([&, i] {
                seen[i] = &RuleConverter::shared();
                results[i] = seen[i]->convertRuleText("example.org##+js(set-constant, ads, true)");
            });
        }
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], seen[0]);
        EXPECT_EQ(results[i], Texts { R"(example.org#%#//scriptlet("ubo-set-constant", "ads", "true"))" });
    }
}

} // namespace
} // namespace velmora
