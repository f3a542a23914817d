/*
 * Checks how content-blocker entries are made cheaper to compile, from single url-filters up to
 * whole JSON arrays. Filters are first compared as text, then run with RE2 over generated
 * addresses beside the filters they replace, so a rewrite has to be right both in form and in what
 * it matches. Selector lists are sorted into plain and not plain, the answer that decides which
 * hiding entries may be joined. The array tests bring these parts together: they parse JSON,
 * rewrite it in place and compare the result, order included.
 */
#include "Velmora/Platform/CompiledForm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <re2/re2.h>

namespace velmora {
namespace {

using Filters = std::vector<std::string>;

// The expected text is exact and so is its order: the half with the separator comes before the
// half with the end anchor.
TEST(CompiledForm, CheaperFormsOfEachShape)
{
    struct Case {
        const char* filter;
        // An empty list stands for a filter without a cheaper form.
        Filters expected;
    };
    // Three filters show where the limits lie. `^https:` spells its scheme out instead of using
    // `^[htpsw]+`, so it gets two entries although a host follows. In `ads.example` the bare dot
    // matches any character, so the text is not a plain host name and gets two as well. In
    // `ads\([\/:&\?].*)?$` the backslash belongs to the parenthesis: cutting the usual ending
    // there would leave `ads\`, and that backslash would escape whatever is appended.
    const Case cases[] = {
        // A host from the scheme on: one entry.
        { R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads\.example\.com([\/:&\?].*)?$)", { R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads\.example\.com[\/:&\?])" } },
        { R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*ads\.example\.com([\/:&\?].*)?$)", { R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*ads\.example\.com[\/:&\?])" } },
        { R"(^[htpsw]+:\/\/ads_1-x\.example([\/:&\?].*)?$)", { R"(^[htpsw]+:\/\/ads_1-x\.example[\/:&\?])" } },
        // Anything else before the separator: both halves, in order.
        { R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?example\.com\/banner([\/:&\?].*)?$)",
            { R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?example\.com\/banner[\/:&\?])", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?example\.com\/banner$)" } },
        { R"(\/banner([\/:&\?].*)?$)", { R"(\/banner[\/:&\?])", R"(\/banner$)" } },
        { R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads.*\.example([\/:&\?].*)?$)",
            { R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads.*\.example[\/:&\?])", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads.*\.example$)" } },
        { R"(^https:\/\/ads\.example([\/:&\?].*)?$)", { R"(^https:\/\/ads\.example[\/:&\?])", R"(^https:\/\/ads\.example$)" } },
        // No cheaper form: no separator suffix, an escaped group, a host
        // without its dots escaped.
        { R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads\.example\.com\/)", {} },
        { R"(.*)", {} },
        { R"(ads\([\/:&\?].*)?$)", {} },
        { R"(([\/:&\?].*)?$)", { R"([\/:&\?])", R"($)" } },
        { R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads.example([\/:&\?].*)?$)",
            { R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads.example[\/:&\?])", R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads.example$)" } },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.filter);
        EXPECT_EQ(cheaperUrlFilters(item.filter), item.expected);
    }
}

// Every address of a generated table is matched by the cheaper form exactly
// when it is matched by the original (a url-filter matches anywhere in the
// address, as WebKit matches it); the addresses are normalised the way
// WebKit hands them to a filter (a path after every host).
TEST(CompiledForm, CheaperFormMatchesTheSameAddresses)
{
    // The first two filters shrink to one entry and the other four become two, so both kinds of
    // rewriting are run. A filter added here must end in the separator group, or the check for an
    // empty result below stops the test.
    const char* filters[] = {
        R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads\.example\.com([\/:&\?].*)?$)",
        R"(^[htpsw]+:\/\/([a-z0-9-]+\.)*ads\.example\.com([\/:&\?].*)?$)",
        R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?example\.com\/banner([\/:&\?].*)?$)",
        R"(\/banner([\/:&\?].*)?$)",
        R"(^https:\/\/ads\.example\.com([\/:&\?].*)?$)",
        R"(^[htpsw]+:\/\/([a-z0-9-]+\.)?ads.*\.example\.com([\/:&\?].*)?$)",
    };
    // 4 schemes, 9 hosts, 2 ports, 10 paths and 4 endings give 2880 addresses. Some hosts test the
    // edges: `a.b.ads.example.com` has two labels in front, too many for `([a-z0-9-]+\.)?` but not
    // for `([a-z0-9-]+\.)*`, and `ads.example.com.evil.net` goes on with a dot, which is not in
    // the separator set.
    std::vector<std::string> addresses;
    for (const char* scheme : { "http", "https", "ws", "wss" })
        for (const char* host : { "ads.example.com", "x.ads.example.com", "a.b.ads.example.com", "ads.example.com.evil.net", "xads.example.com",
                 "ads.example.community", "ads-example.com", "example.com", "adsx.example.com" })
            for (const char* port : { "", ":8080" })
                for (const char* path : { "/", "/banner", "/banner/", "/banner?x", "/banner.js", "/x/banner", "/bannerx", "/banner:1", "/banner&a", "/a/b?c=/banner" })
                    for (const char* rest : { "", "?q=1", "#f", "?a&b" })
                        addresses.push_back(std::string(scheme) + "://" + host + port + path + rest);
    for (const char* filter : filters) {
        SCOPED_TRACE(filter);
        RE2 original(filter);
        // RE2 reports a pattern it cannot parse through ok(), and matching with such a pattern
        // just fails. Unchecked, a broken pattern would look like one that matches nothing.
        ASSERT_TRUE(original.ok());
        // RE2 objects cannot be copied, so the vector holds pointers to them.
        std::vector<std::unique_ptr<RE2>> cheaper;
        for (const std::string& text : cheaperUrlFilters(filter)) {
            cheaper.push_back(std::make_unique<RE2>(text));
            ASSERT_TRUE(cheaper.back()->ok()) << text;
        }
        // any_of over an empty vector is false, so without this stop each address the original
        // matches would be reported as a failure of its own.
        ASSERT_FALSE(cheaper.empty());
        // Counts the hits of the original. Two forms that match nothing would agree on every
        // address, and the checks after the loop rule that out.
        std::size_t matched = 0;
        for (const std::string& address : addresses) {
            bool expected = RE2::PartialMatch(address, original);
            bool actual = std::ranges::any_of(cheaper, [&](const auto& expression) { return RE2::PartialMatch(address, *expression); });
            EXPECT_EQ(actual, expected) << address;
            matched += expected;
        }
        // The table holds addresses on both sides of every filter.
        EXPECT_GT(matched, 0u);
        EXPECT_LT(matched, addresses.size());
    }
}

// Eight entries go in and nine come out, because only the `\/banner` entry splits in two.
TEST(CompiledForm, RewriteKeepsOrderAndEverythingButTheFilter)
{
    // The raw string leaves backslashes alone, so only the JSON parser unescapes them: `\\/banner`
    // here reaches the rewriter as `\/banner`. The numeric filter, the string and the null must
    // pass through without an exception and without being dropped.
    nlohmann::json entries = nlohmann::json::parse(R"([
        {"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)?ads\\.example([\\/:&\\?].*)?$","load-type":["third-party"]},"action":{"type":"block"}},
        {"trigger":{"url-filter":"\\/banner([\\/:&\\?].*)?$","if-domain":["*news.example"]},"action":{"type":"block"}},
        {"trigger":{"url-filter":".*","if-domain":["*ads.example"]},"action":{"type":"ignore-previous-rules"}},
        {"trigger":{"url-filter":7},"action":{"type":"block"}},
        {"trigger":{"url-filter":".*","if-domain":["*news.example"]},"action":{"type":"css-display-none","selector":".ad"}},
        {"trigger":{"url-filter":".*","resource-type":["image"]},"action":{"type":"css-display-none","selector":".ad"}},
        "not an entry",
        null
    ])");
    rewriteForCompiling(entries);
    // Both `\/banner` halves carry the whole if-domain list and stay ahead of
    // `ignore-previous-rules`; a half placed after it would no longer be cancelled on ads.example.
    // The two `.ad` entries stay apart because their triggers differ: one gains `document`, the
    // other keeps the `image` it named.
    nlohmann::json expected = nlohmann::json::parse(R"([
        {"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)?ads\\.example[\\/:&\\?]","load-type":["third-party"]},"action":{"type":"block"}},
        {"trigger":{"url-filter":"\\/banner[\\/:&\\?]","if-domain":["*news.example"]},"action":{"type":"block"}},
        {"trigger":{"url-filter":"\\/banner$","if-domain":["*news.example"]},"action":{"type":"block"}},
        {"trigger":{"url-filter":".*","if-domain":["*ads.example"]},"action":{"type":"ignore-previous-rules"}},
        {"trigger":{"url-filter":7},"action":{"type":"block"}},
        {"trigger":{"url-filter":".*","if-domain":["*news.example"],"resource-type":["document"]},"action":{"type":"css-display-none","selector":".ad"}},
        {"trigger":{"url-filter":".*","resource-type":["image"]},"action":{"type":"css-display-none","selector":".ad"}},
        "not an entry",
        null
    ])");
    // Objects compare equal whatever the order of their keys, but arrays compare element by
    // element. Where `resource-type` was added makes no difference, while the order of entries and
    // of domains does.
    EXPECT_EQ(entries, expected);
}

TEST(CompiledForm, PlainSelectorSubset)
{
    // Blanks inside brackets and parentheses pass, as do upper-case pseudo-class names, and a
    // single `:has()` may sit inside `:not()`.
    const char* plain[] = {
        "div", "*", "#top", ".ad", "a.b.c#d", "-x", "_x", ".h-\\[100px\\]", ".lg\\:flex", "div > .a + p ~ span", "div .a, #b , .c",
        "[id]", "[id=top]", "[href^=\"http://x\"]", "[title*='a b']", "[a~=b]", "[a|=en]", "[a$=\".png\" i]", "[ a = b i ]",
        "li:first-child", "p:NTH-CHILD(2n+1)", "p:nth-child(odd)", "p:nth-last-of-type( -n + 3 )", "p:nth-of-type(4)", "p:empty:root",
        ":not(.a, div > p)", "div:is(.a):where(#b)", "div:has(> a.ad, + p)", "div:not(:has(.x))",
    };
    // False does not mean bad CSS: `a:hover`, `a::before` and `:nth-child(2n+1 of .b)` are valid
    // and still refused. A needless refusal costs one merge, whereas a wrong acceptance could lose
    // every selector of a joined entry. A tab does not count as a blank, `\31 ` is a hex escape
    // unlike `\[`, and `:not()` nested as deep as here is beyond the accepted depth.
    const char* notPlain[] = {
        "", " ", ".", "#", "#1a", ".1a", "div,", ",div", "div >", "> div", "div >> p", "a:bogus", "a:hover", "a::before", "a:has-text(ad)",
        "[a=1]", "[a=b s]", "[a=\"x]", "[a=\"x\\\"y\"]", "[ns|a]", "a:nth-child(2n+1 of .b)", "a:not(.b", ".a\\31 b", ".a\\", ".é",
        "div\tp", "div { display: block }", ".a;", "a:matches-path(/x)", ":not(:not(:not(:not(:not(:not(:not(:not(:not(.a)))))))))",
        "div:has(p:has(.x))", "div:has(:not(:has(.x)))", "div:has(> p, :is(a:has(b)))",
    };
    for (const char* selectors : plain) {
        SCOPED_TRACE(selectors);
        EXPECT_TRUE(isPlainSelectorList(selectors));
    }
    for (const char* selectors : notPlain) {
        SCOPED_TRACE(selectors);
        EXPECT_FALSE(isPlainSelectorList(selectors));
    }
}

// Entries that act together become one: the same selector or block on more
// sites, more selectors on the same sites, exceptions in one run; never a
// block or hiding entry across an exception, never joining a selector
// WebKit may refuse.
TEST(CompiledForm, EntriesThatActTogetherAreMerged)
{
    struct Case {
        const char* name;
        // In these texts `\/` is JSON's escape for a plain slash, while `\\/` yields the filter
        // text `\/`.
        const char* entries;
        const char* expected;
    };
    // In the first case `[b, a]` and `[c, a]` become `[a, b, c]` at the place of the first entry,
    // and the block between them does not hinder it. In the second, `[a, b]` and `[b, a]` count as
    // one trigger because lists are sorted before they are compared. Lists under `unless-domain`
    // cannot be united: hiding unless on a and hiding unless on b together hide on both sites, but
    // one entry naming both would hide on neither.
    const Case cases[] = {
        { "the same selector on other sites: one list of sites, sorted",
            R"([{"trigger":{"url-filter":".*","if-domain":["*b.example","*a.example"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":"\/x","if-domain":["*c.example"]},"action":{"type":"block"}},
                {"trigger":{"url-filter":".*","if-domain":["*c.example","*a.example"]},"action":{"type":"css-display-none","selector":".ad"}}])",
            R"([{"trigger":{"url-filter":".*","if-domain":["*a.example","*b.example","*c.example"],"resource-type":["document"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":"\/x","if-domain":["*c.example"]},"action":{"type":"block"}}])" },
        { "other selectors on the same sites: one selector list, in order",
            R"([{"trigger":{"url-filter":".*","if-domain":["*a.example","*b.example"]},"action":{"type":"css-display-none","selector":".ad, #top"}},
                {"trigger":{"url-filter":".*","if-domain":["*b.example","*a.example"]},"action":{"type":"css-display-none","selector":"div > .x"}},
                {"trigger":{"url-filter":".*","unless-domain":["*a.example"]},"action":{"type":"css-display-none","selector":".y"}},
                {"trigger":{"url-filter":".*","unless-domain":["*a.example"]},"action":{"type":"css-display-none","selector":".z"}}])",
            R"([{"trigger":{"url-filter":".*","if-domain":["*a.example","*b.example"],"resource-type":["document"]},"action":{"type":"css-display-none","selector":".ad, #top, div > .x"}},
                {"trigger":{"url-filter":".*","unless-domain":["*a.example"],"resource-type":["document"]},"action":{"type":"css-display-none","selector":".y, .z"}}])" },
        { "nothing across an entry that cancels what comes before it",
            R"([{"trigger":{"url-filter":".*","if-domain":["*a.example"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","if-domain":["*b.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":".*","if-domain":["*b.example"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","if-domain":["*b.example"]},"action":{"type":"css-display-none","selector":".x"}}])",
            R"([{"trigger":{"url-filter":".*","if-domain":["*a.example"],"resource-type":["document"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","if-domain":["*b.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":".*","if-domain":["*b.example"],"resource-type":["document"]},"action":{"type":"css-display-none","selector":".ad, .x"}}])" },
        { "a selector outside the plain subset is not joined, but may take more sites",
            R"([{"trigger":{"url-filter":".*","if-domain":["*a.example"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","if-domain":["*a.example"]},"action":{"type":"css-display-none","selector":".x:bogus"}},
                {"trigger":{"url-filter":".*","if-domain":["*b.example"]},"action":{"type":"css-display-none","selector":".x:bogus"}}])",
            R"([{"trigger":{"url-filter":".*","if-domain":["*a.example"],"resource-type":["document"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","if-domain":["*a.example","*b.example"],"resource-type":["document"]},"action":{"type":"css-display-none","selector":".x:bogus"}}])" },
        { "different triggers and unless-domain lists stay apart",
            R"([{"trigger":{"url-filter":".*","if-domain":["*a.example"],"load-type":["third-party"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","if-domain":["*a.example"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","unless-domain":["*a.example"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","unless-domain":["*b.example"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","if-domain":["*a.example"]},"action":{"type":"css-display-none","selector":".ad","extra":1}}])",
            R"([{"trigger":{"url-filter":".*","if-domain":["*a.example"],"load-type":["third-party"],"resource-type":["document"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","if-domain":["*a.example"],"resource-type":["document"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","unless-domain":["*a.example"],"resource-type":["document"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","unless-domain":["*b.example"],"resource-type":["document"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","if-domain":["*a.example"],"resource-type":["document"]},"action":{"type":"css-display-none","selector":".ad","extra":1}}])" },
        { "block entries: one list of sites, also across other actions",
            R"([{"trigger":{"url-filter":".*","if-domain":["*b.example"],"resource-type":["script"]},"action":{"type":"block"}},
                {"trigger":{"url-filter":".*","if-domain":["*a.example"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","if-domain":["*a.example"],"resource-type":["script"]},"action":{"type":"block"}},
                {"trigger":{"url-filter":".*","if-domain":["*c.example"],"resource-type":["image"]},"action":{"type":"block"}},
                {"trigger":{"url-filter":".*","if-domain":["*d.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":".*","if-domain":["*d.example"],"resource-type":["script"]},"action":{"type":"block"}}])",
            R"([{"trigger":{"url-filter":".*","if-domain":["*a.example","*b.example"],"resource-type":["script"]},"action":{"type":"block"}},
                {"trigger":{"url-filter":".*","if-domain":["*a.example"],"resource-type":["document"]},"action":{"type":"css-display-none","selector":".ad"}},
                {"trigger":{"url-filter":".*","if-domain":["*c.example"],"resource-type":["image"]},"action":{"type":"block"}},
                {"trigger":{"url-filter":".*","if-domain":["*d.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":".*","if-domain":["*d.example"],"resource-type":["script"]},"action":{"type":"block"}}])" },
        { "exceptions: one list of sites within a run of exceptions, none across another action",
            R"([{"trigger":{"url-filter":".*","if-domain":["*b.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":"\\/x","if-domain":["*b.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":".*","if-domain":["*a.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":".*","unless-domain":["*c.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":".*","if-domain":["*c.example"]},"action":{"type":"ignore-previous-rules","selector":".x"}},
                {"trigger":{"url-filter":".*","if-domain":["*b.example","*c.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":"\\/y"},"action":{"type":"block"}},
                {"trigger":{"url-filter":".*","if-domain":["*d.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":"\\/y","if-domain":["*d.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":".*","if-domain":["*e.example"]},"action":{"type":"ignore-previous-rules"}}])",
            R"([{"trigger":{"url-filter":".*","if-domain":["*a.example","*b.example","*c.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":"\\/x","if-domain":["*b.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":".*","unless-domain":["*c.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":".*","if-domain":["*c.example"]},"action":{"type":"ignore-previous-rules","selector":".x"}},
                {"trigger":{"url-filter":"\\/y"},"action":{"type":"block"}},
                {"trigger":{"url-filter":".*","if-domain":["*d.example","*e.example"]},"action":{"type":"ignore-previous-rules"}},
                {"trigger":{"url-filter":"\\/y","if-domain":["*d.example"]},"action":{"type":"ignore-previous-rules"}}])" },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        nlohmann::json entries = nlohmann::json::parse(item.entries);
        // A merged entry moves up to the place of its first member, hence the limits at
        // exceptions. The script block on d.example follows an exception for that site; moved into
        // the first script block, it would be cancelled there. The exceptions for d and e follow
        // the block on `\/y`; pulled into the earlier run, they would no longer cancel it. Inside
        // that run `[b]`, `[a]` and `[b, c]` give `[a, b, c]`, with b listed once.
        rewriteForCompiling(entries);
        // Comparing whole arrays also shows that an unfamiliar action key, such as `extra` or the
        // `selector` on an exception, keeps its entry apart and survives the rewriting.
        EXPECT_EQ(entries, nlohmann::json::parse(item.expected));
    }
}

} // namespace
} // namespace velmora
