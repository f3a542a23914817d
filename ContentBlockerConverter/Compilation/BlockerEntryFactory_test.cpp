/*
 * Checks that single filter rules become the expected content-blocker entry, or fail with the
 * expected error text, for a given Safari version. Rule text goes through parseRule and then to
 * the factory operation that suits the rule's kind; the entry that comes back is either written
 * out by entryJson and compared as text, or checked field by field. The convert helper builds a
 * new factory and error counter for each call, so no state passes from one case to the next. The
 * last test calls the factory directly, because it looks at the rule after conversion and convert
 * lets the rule go.
 */
#include "ContentBlockerConverter/Compilation/BlockerEntryFactory.h"

#include "ContentBlockerConverter/Compilation/CompilationTestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using testing::entryJson;
using testing::parseRule;

// Converts one rule the way the compiler would with advanced blocking on.
EntryResult convert(std::string_view text, SafariVersion version)
{
    // The factory keeps a reference to this counter, so the counter is declared first and outlives
    // it.
    ErrorsCounter errors;
    BlockerEntryFactory factory(true, errors, version);
    RulePtr rule = parseRule(text, version);
    // A parse failure is reported as a conversion error with its own message, so a failing test
    // shows whether the rule was lost in the parser or refused by the factory.
    if (!rule)
        return std::unexpected(ConversionError(ConversionError::Kind::unsupportedRule, "rule did not parse"));
    // Network rules are passed as mutable: a document-level exception has its own host appended to
    // permittedDomains during conversion. The change dies here with the local rule, while the
    // returned entry owns its data.
    if (NetworkRule* network = rule->asNetworkRule())
        return factory.convertNetworkRule(*network);
    // Dereferenced without a check: the helper relies on a parsed rule that is not a network rule
    // being a cosmetic one.
    const CosmeticRule& cosmetic = *rule->asCosmeticRule();
    // Asked before isScript, so a rule that carried both flags would still become a scriptlet
    // entry, with a name and parameters instead of a script body.
    if (cosmetic.isScriptlet)
        return factory.convertScriptletRule(cosmetic);
    if (cosmetic.isScript)
        return factory.convertScriptRule(cosmetic);
    // Whatever is left is a style rule; convertCssRule itself picks css-extended, css-inject or
    // css-display-none from the rule's flags, and turns an exception into ignore-previous-rules.
    return factory.convertCssRule(cosmetic);
}

constexpr std::string_view kHostExampleOrg = R"#(^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*example\\.org([\\/:&\\?].*)?$)#";

// Puts the host expression in place of the first HOST only, so an expected text may hold the
// marker once. Text without the marker comes back unchanged.
std::string withHost(std::string_view json)
{
    std::string out(json);
    auto at = out.find("HOST");
    if (at != std::string::npos)
        out.replace(at, 4, kHostExampleOrg);
    return out;
}

// Entries are compared as whole JSON strings, so the order of keys and of list items counts as
// well as their values. A new field written by entryJson, or types added in another order by
// setResourceTypes, would show up here.
TEST(BlockerEntryFactory, ConvertsRulesToEntries)
{
    struct Case {
        const char* rule;
        SafariVersion version;
        // An empty text marks a rule that must fail because it has both included and excluded
        // domains.
        std::string_view json; // HOST stands for the ||example.org^ expression
    };
    // Several rules appear on both sides of a version boundary. Before 15, xmlhttprequest, other
    // and websocket all map to "raw", and addOnce keeps one of the three; from 15 on each has its
    // own name. Before 16.4 a third-party rule without included domains gets its own host as
    // unless-domain; from 16.4 on it does not. A subdocument rule becomes resource type "document"
    // before 15 and load context "child-frame" afterwards.
    const Case cases[] = {
        { "||*$script", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":".*","resource-type":["script"]},"action":{"type":"block"}})#" },
        { "||*$websocket", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":"^wss?:\\/\\/","resource-type":["websocket"]},"action":{"type":"block"}})#" },
        { "||example.org^$xmlhttprequest,other,websocket", SafariVersion::safari14(),
            R"#({"trigger":{"url-filter":"HOST","resource-type":["raw"]},"action":{"type":"block"}})#" },
        { "||example.org^$xmlhttprequest,other,websocket", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":"HOST","resource-type":["fetch","other","websocket"]},"action":{"type":"block"}})#" },
        { "/ads-ws/$websocket", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":"^wss?:\\/\\/.*ads-ws","resource-type":["websocket"]},"action":{"type":"block"}})#" },
        { "||example.org^$third-party", SafariVersion::safari16(),
            R"#({"trigger":{"url-filter":"HOST","load-type":["third-party"],"unless-domain":["*example.org"]},"action":{"type":"block"}})#" },
        { "||example.org^$third-party", SafariVersion::safari16_4(),
            R"#({"trigger":{"url-filter":"HOST","load-type":["third-party"]},"action":{"type":"block"}})#" },
        { "||example.org^$~third-party,match-case", SafariVersion::safari16_4(),
            R"#({"trigger":{"url-filter":"HOST","url-filter-is-case-sensitive":true,"load-type":["first-party"]},"action":{"type":"block"}})#" },
        { "||example.org^$subdocument", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":"HOST","load-context":["child-frame"]},"action":{"type":"block"}})#" },
        { "||example.org^$subdocument,third-party", SafariVersion::safari14(),
            R"#({"trigger":{"url-filter":"HOST","load-type":["third-party"],"resource-type":["document"],"unless-domain":["*example.org"]},"action":{"type":"block"}})#" },
        { "||example.org^$~subdocument", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":"HOST","resource-type":["image","style-sheet","script","media","fetch","other","websocket","font","ping","document"],"load-context":["top-frame"]},"action":{"type":"block"}})#" },
        { "||example.org^$ping,image", SafariVersion::safari14(),
            R"#({"trigger":{"url-filter":"HOST","resource-type":["image","ping"]},"action":{"type":"block"}})#" },
        // From 15 on a ping also takes "other", the type WebKit gives a beacon.
        { "||example.org^$ping", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":"HOST","resource-type":["ping","other"]},"action":{"type":"block"}})#" },
        { "||example.org^$ping,other,image", SafariVersion::safari16_4(),
            R"#({"trigger":{"url-filter":"HOST","resource-type":["image","other","ping"]},"action":{"type":"block"}})#" },
        { "||example.org^$~ping", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":"HOST","resource-type":["image","style-sheet","script","media","fetch","other","websocket","font","document"]},"action":{"type":"block"}})#" },
        { "||example.org^$popup", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":"HOST","resource-type":["document"]},"action":{"type":"block"}})#" },
        { "@@||example.org^$document", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"ignore-previous-rules"}})#" },
        { "@@||example.org/path$document", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*example\\.org\\/path"},"action":{"type":"ignore-previous-rules"}})#" },
        { "@@||example.org^$elemhide", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"ignore-previous-rules"}})#" },
        { "||ads.example^$domain=example.org|~shop.example.org", SafariVersion::safari15(), "" },
        { "##.banner", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":".*"},"action":{"type":"css-display-none","selector":".banner"}})#" },
        { "example.org#@#.banner", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"ignore-previous-rules","selector":".banner"}})#" },
        { "~example.org#$#.ad { color: red }", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":".*","unless-domain":["*example.org"]},"action":{"type":"css-inject","css":".ad { color: red }"}})#" },
        { "example.org#?#div:has(> .ad)", SafariVersion::safari16_4(),
            R"#({"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"css-extended","css":"div:has(> .ad)"}})#" },
        { "[$path=/page]example.org##.ad", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":".*\\/page","if-domain":["*example.org"]},"action":{"type":"css-display-none","selector":".ad"}})#" },
        { "[$path=/^\\/page/]##.ad", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":"^(https?:\\/\\/)([^\\/]+)\\/page"},"action":{"type":"css-display-none","selector":".ad"}})#" },
        // The browser rejects a whole list for one domain with upper-case letters.
        { "Example.ORG##.ad", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"css-display-none","selector":".ad"}})#" },
        { "||ads.example^$domain=Shop.Example.net", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*ads\\.example([\\/:&\\?].*)?$","if-domain":["*shop.example.net"]},"action":{"type":"block"}})#" },
        { "example.org#%#window.x = 1;", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"script","script":"window.x = 1;"}})#" },
        { "example.org#@%#//scriptlet('log', 'a')", SafariVersion::safari15(),
            R"#({"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"ignore-previous-rules","scriptlet":"log","scriptletParam":"{\"name\":\"log\",\"args\":[\"a\"]}"}})#" },
    };
    for (const Case& c : cases) {
        // The version is part of the trace because the same rule text is listed for more than one
        // version.
        SCOPED_TRACE(std::string(c.rule) + " for " + c.version.debugDescription());
        EntryResult entry = convert(c.rule, c.version);
        if (c.json.empty()) {
            // Must be an ASSERT: it leaves the test before error() is called on a result that
            // holds an entry, which would be undefined. It also means that the cases after a
            // failing one do not run.
            ASSERT_FALSE(entry.has_value());
            EXPECT_EQ(entry.error().description(), R"#(invalidDomains(message: "Safari does not support both permitted and restricted domains"))#");
            continue;
        }
        ASSERT_TRUE(entry.has_value()) << entry.error().description();
        EXPECT_EQ(entryJson(*entry), withHost(c.json));
    }
}

// Traces the two runs of setDomains. For 16 the first run writes unless-domain "*example.org"; the
// exception step then appends the host to permittedDomains and runs setDomains again. That run
// clears both conditions, and addUnlessDomainForThirdParty now returns early because an included
// domain exists, so if-domain alone is written.
TEST(BlockerEntryFactory, SiteWideExceptionsForThirdPartyKeepOneCondition)
{
    // Below 16.4 a third-party rule first gets its own host as unless-domain;
    // the site-wide exception step then makes the host a permitted domain.
    // Only that if-domain may remain: a trigger with both conditions makes
    // the browser refuse the whole list.
    const char* options[] = { "document", "elemhide", "generichide", "urlblock", "jsinject" };
    const char* parties[] = { "third-party", "3p", "~first-party" };
    // Four versions lie below the 16.4 threshold, where the host is first added as unless-domain,
    // and one lies on it, where that step is skipped. The outcome has to be the same for all five.
    const SafariVersion versions[] = { SafariVersion::safari13(), SafariVersion::safari14(), SafariVersion::safari15(),
        SafariVersion::safari16(), SafariVersion::safari16_4() };
    for (const char* option : options) {
        for (const char* party : parties) {
            for (SafariVersion version : versions) {
                const std::string rule = std::string("@@||example.org^$") + option + "," + party;
                SCOPED_TRACE(rule + " for " + version.debugDescription());
                EntryResult entry = convert(rule, version);
                ASSERT_TRUE(entry.has_value()) << entry.error().description();
                EXPECT_EQ(entry->trigger.ifDomain, std::vector<std::string> { "*example.org" });
                EXPECT_EQ(entry->trigger.unlessDomain, std::nullopt);
                // The exception step sets this filter last, after the domains. If an option did
                // not pass that step's flag check, the filter would still be the host expression.
                EXPECT_EQ(entry->trigger.urlFilter, ".*");
            }
        }
    }
}

TEST(BlockerEntryFactory, WildcardDomainStandsForTheHundredSuffixes)
{
    EntryResult entry = convert("example.*,Example.org##.ad", SafariVersion::safari15());
    ASSERT_TRUE(entry.has_value());
    // A copy, because expanded() is called on a moved-from list below while the entry itself is
    // still needed for the comparisons at the end.
    DomainList held = *entry->trigger.ifDomain;
    // One hundred suffixes for "example.*" plus the one plain domain.
    ASSERT_EQ(held.size(), 101u);
    EXPECT_TRUE(held.hasWildcards()) << "kept as its stem until read domain by domain";
    const std::string json = entryJson(*entry);
    const ExpandedDomainList domains = std::move(held).expanded();
    EXPECT_EQ(domains.front(), "*example.com.bd");
    EXPECT_EQ(domains[2], "*example.com");
    // Index 99 is the last suffix, so the plain domain, written second in the rule, follows at
    // index 100. These positions depend on the order of the factory's suffix table; reordering it
    // changes them.
    EXPECT_EQ(domains[99], "*example.link");
    EXPECT_EQ(domains.back(), "*example.org");
    // Written out the same as the domains it stands for.
    BlockerEntry expanded = *entry;
    expanded.trigger.ifDomain = domains.held();
    EXPECT_EQ(json, entryJson(expanded));
    // Equality has to look at the domains and not at how they are held: one side keeps the
    // wildcard's stem, the other the domains one by one.
    EXPECT_EQ(*entry, expanded);
}

TEST(BlockerEntryFactory, ReportsUnsupportedExpressionsAndDomainMixes)
{
    struct Case {
        const char* rule;
        const char* description;
    };
    // The regular-expression errors are nested: the outer kind comes from ConversionError, then
    // the factory's prefix, which tells a rule's own pattern from a $path pattern, then the
    // description given by SafariRegex. A change of wording at any of these levels breaks the
    // match.
    const Case cases[] = {
        { "/ab{2}/", R"#(unsupportedRegExp(message: "Unsupported regexp rule: digitRange(message: "Digit ranges not supported")"))#" },
        { "/a|b/$script", R"#(unsupportedRegExp(message: "Unsupported regexp rule: pipeCondition(message: "Pipe conditions not supported")"))#" },
        { "[$path=/\\d+/]##.ad", R"#(unsupportedRegExp(message: "Unsupported regexp in $path: invalidRegex(message: "Unsupported escape sequence")"))#" },
        // Two included domains, one with an excluded subdomain: no one entry
        // holds that, whatever reads it.
        { "example.org,example.net,~sub.example.org##.ad", R"#(invalidDomains(message: "Safari does not support both permitted and restricted domains"))#" },
        // The document exception gains its host as a permitted domain, which
        // clashes with the excluded one.
        { "@@||example.org^$document,domain=~sub.example.org", R"#(invalidDomains(message: "Safari does not support both permitted and restricted domains"))#" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        EntryResult entry = convert(c.rule, SafariVersion::safari15());
        // The streamed entryJson(*entry) is evaluated only when the assertion fails, which is when
        // there is an entry to read.
        ASSERT_FALSE(entry.has_value()) << entryJson(*entry);
        EXPECT_EQ(entry.error().description(), c.description);
    }
}

// What excluded domains take from the included ones: an included domain
// within an excluded one goes, an excluded one outside all included ones
// changes nothing, and an excluded subdomain left over is kept beside the
// included domains where the entry's reader takes that: the engine takes
// both lists, and a hiding entry the browser matches against the page's
// address takes its one included domain as its url-filter.
TEST(BlockerEntryFactory, NarrowsIncludedDomainsByExcludedOnes)
{
    // A JSON fragment, key included, to be joined between the opening of the trigger and its
    // unless-domain. It is the filter pagesOf builds from "||example.org^" when the included
    // domain moves out of if-domain.
    const std::string pagesOfExampleOrg = R"#("url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*example\\.org([\\/:&\\?].*)?$")#";
    const std::string both = R"#(invalidDomains(message: "Safari does not support both permitted and restricted domains"))#";
    struct Case {
        const char* rule;
        // Owns its text, unlike the view in the first table: some expectations are joined at run
        // time, and a view of such a temporary would dangle.
        std::string json; // or the error's description
    };
    // In the second case a.example.net lies within the excluded example.net and goes; example.net
    // then lies within no included domain and goes too, leaving one plain if-domain. Of the cases
    // that must fail, the $path rule already uses its url-filter for the path, so the host cannot
    // move there, and the two exceptions are refused because setDomains never gives an exception
    // both lists, not even one for the engine.
    const Case cases[] = {
        { "example.org,~example.net##.ad", R"#({"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"css-display-none","selector":".ad"}})#" },
        { "example.org,a.example.net,~example.net##.ad",
            R"#({"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"css-display-none","selector":".ad"}})#" },
        { "example.org,~sub.example.org##.ad",
            "{\"trigger\":{" + pagesOfExampleOrg + R"#(,"unless-domain":["*sub.example.org"]},"action":{"type":"css-display-none","selector":".ad"}})#" },
        { "~a.sub.example.org,example.org,~b.example.org##.ad",
            "{\"trigger\":{" + pagesOfExampleOrg + R"#(,"unless-domain":["*a.sub.example.org","*b.example.org"]},"action":{"type":"css-display-none","selector":".ad"}})#" },
        { "example.org,~sub.example.org#%#//scriptlet('log')",
            R"#({"trigger":{"url-filter":".*","if-domain":["*example.org"],"unless-domain":["*sub.example.org"]},"action":{"type":"scriptlet","scriptlet":"log","scriptletParam":"{\"name\":\"log\",\"args\":[]}"}})#" },
        { "example.org,example.net,~sub.example.org#$#.ad { color: red }",
            R"#({"trigger":{"url-filter":".*","if-domain":["*example.org","*example.net"],"unless-domain":["*sub.example.org"]},"action":{"type":"css-inject","css":".ad { color: red }"}})#" },
        { "||ads.example^$domain=example.org|~example.net",
            R"#({"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*ads\\.example([\\/:&\\?].*)?$","if-domain":["*example.org"]},"action":{"type":"block"}})#" },
        // Left as they were: what the browser would have to read as both.
        { "||ads.example^$domain=example.org|~sub.example.org", both },
        { "[$path=/page]example.org,~sub.example.org##.ad", both },
        { "example.org,~sub.example.org#@#.ad", both },
        { "example.org,~sub.example.org#@%#//scriptlet('log')", both },
        // Nothing left to include.
        { "sub.example.org,~example.org##.ad", R"#(invalidDomains(message: "The excluded domains cover every included domain"))#" },
        { "example.org,~example.org#%#//scriptlet('log')", R"#(invalidDomains(message: "The excluded domains cover every included domain"))#" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        EntryResult entry = convert(c.rule, SafariVersion::safari16_4());
        // A brace tells the two kinds of expectation apart: JSON starts with one, an error
        // description starts with the name of its kind.
        if (c.json.starts_with("{")) {
            ASSERT_TRUE(entry.has_value()) << entry.error().description();
            EXPECT_EQ(entryJson(*entry), c.json);
        } else {
            ASSERT_FALSE(entry.has_value()) << entryJson(*entry);
            EXPECT_EQ(entry.error().description(), c.json);
        }
    }

    // A wildcard's suffixes lose the one excluded.
    EntryResult wildcard = convert("example.*,~example.org##.ad", SafariVersion::safari16_4());
    ASSERT_TRUE(wildcard.has_value()) << wildcard.error().description();
    const ExpandedDomainList domains = DomainList(*wildcard->trigger.ifDomain).expanded();
    // 100 suffixes less "*example.org". Once that one is gone, the excluded domain lies within
    // none of the 99 left, so it is dropped as well and no unless-domain remains.
    EXPECT_EQ(domains.size(), 99u);
    EXPECT_EQ(std::find(domains.begin(), domains.end(), "*example.org"), domains.end());
    EXPECT_NE(std::find(domains.begin(), domains.end(), "*example.com"), domains.end());
    EXPECT_FALSE(wildcard->trigger.unlessDomain);
}

TEST(BlockerEntryFactory, DocumentExceptionRecordsItsHostOnTheRule)
{
    ErrorsCounter errors;
    BlockerEntryFactory factory(false, errors, SafariVersion::safari15());
    // The rule is held here, not inside convert, so that it can be read after the conversion has
    // changed it.
    RulePtr rule = parseRule("@@||example.org^$document", SafariVersion::safari15());
    ASSERT_TRUE(rule);
    ASSERT_TRUE(factory.convertNetworkRule(*rule->asNetworkRule()).has_value());
    // The host is recorded bare; the leading "*" is added only when convertDomains writes the
    // entry's list.
    EXPECT_EQ(rule->permittedDomains, std::vector<std::string> { "example.org" });
}

} // namespace
} // namespace velmora
