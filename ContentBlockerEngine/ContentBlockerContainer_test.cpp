/*
 * Checks how a container turns content-blocker JSON into ordered rules and a lookup index, and how
 * the index, domain lists, shortcuts and url-filter expressions together decide what a page
 * address receives. Containers arrive by two routes: loaded() goes through loadJson, which builds
 * the index itself, while restored() reads a stored form whose index a test can write by hand,
 * putting chosen rules straight before the matching step. lookup() asks for an address's data, and
 * stored() gives the text by which whole container states are compared. Some tests repeat their
 * lookups on one container, because it keeps compiled expressions between calls.
 */
#include "ContentBlockerEngine/ContentBlockerContainer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace velmora {
namespace {

using Positions = NetworkEngine::Positions;
using List = std::vector<std::string>;

ContentBlockerContainer loaded(std::string_view json)
{
    ContentBlockerContainer container;
    auto result = container.loadJson(json);
    // The streamed part runs only when the expectation fails, so error() is not called on a
    // successful result.
    EXPECT_TRUE(result.has_value()) << describe(result.error());
    return container;
}

// A container read from its stored form, for index tables that loadJson
// would not build (a rule listed where a lookup reaches it on every address).
ContentBlockerContainer restored(std::string_view json)
{
    auto container = ContentBlockerContainer::fromStored(json, "container");
    EXPECT_TRUE(container.has_value()) << container.error().message;
    // The dereferenced expected is an lvalue, so without std::move the return would ask for a copy
    // of the whole container.
    return std::move(*container);
}

// Gives the container's rules and index as one text. Comparing two such texts shows a change in
// either part, including a change of order.
std::string stored(const ContentBlockerContainer& container)
{
    std::string out;
    container.appendJson(out);
    return out;
}

BlockerData lookup(const ContentBlockerContainer& container, std::string_view address)
{
    std::optional<Url> url = Url::parse(address);
    EXPECT_TRUE(url.has_value()) << address;
    return container.getBlockerData(*url);
}

TEST(ContentBlockerContainerLoad, NewContainerIsEmpty)
{
    ContentBlockerContainer container;
    EXPECT_TRUE(container.blockerRules().empty());
    EXPECT_EQ(container.networkEngine(), NetworkEngine(5));
    // The empty form still writes every index field, and the shortcut length of 5 is stored with
    // them. The tests that write an index by hand follow this same shape.
    EXPECT_EQ(stored(container),
        R"j({"blockerRules":[],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[]}})j");
}

// Positions run on across calls to loadJson. The first call files a() at position 0; the second
// appends b() at 1 and c() at 2, and the index entries made by the first call must still be valid
// afterwards.
TEST(ContentBlockerContainerLoad, AppendsRulesAndIndexesThemAll)
{
    ContentBlockerContainer container;
    ASSERT_TRUE(container.loadJson(R"j([{"trigger":{"url-filter":".*","if-domain":["*a.com"]},"action":{"type":"script","script":"a()"}}])j"));
    ASSERT_TRUE(container.loadJson(R"j([{"trigger":{"url-filter":".*","if-domain":["b.com"]},"action":{"type":"script","script":"b()"}},)j"
                                   R"j({"trigger":{"url-filter":"||ads.example.org^"},"action":{"type":"script","script":"c()"}}])j"));
    ASSERT_EQ(container.blockerRules().size(), 3u);
    EXPECT_EQ(container.blockerRules()[0].script, "a()");
    // The shortcut is the filter's plain text: the leading "||" and the closing "^" of
    // "||ads.example.org^" are not part of it.
    EXPECT_EQ(container.blockerRules()[2].shortcut, "ads.example.org");
    // The index drops the star, so "*a.com" is filed under the hash of "a.com". Whether subdomains
    // are admitted is decided later from the rule's own domain list, which keeps the star.
    EXPECT_EQ(container.networkEngine().domainsLookupTable().find(NetworkEngine::lookupHash("a.com"))->front(), 0u);
    EXPECT_EQ(container.networkEngine().domainsLookupTable().find(NetworkEngine::lookupHash("b.com"))->front(), 1u);
    // Shortcuts are filed under a window of five characters, not under their whole text: here
    // "ads.e" out of "ads.example.org".
    EXPECT_EQ(container.networkEngine().shortcutsLookupTable().find(NetworkEngine::lookupHash("ads.e"))->front(), 2u);
    EXPECT_EQ(lookup(container, "https://x.a.com/").scripts, List { "a()" });
    EXPECT_EQ(lookup(container, "https://b.com/").scripts, List { "b()" });
}

TEST(ContentBlockerContainerLoad, ByteOrderMarkAndWhiteSpaceAroundTheArray)
{
    // The three bytes before the space are the UTF-8 byte order mark. A JSON grammar does not
    // count it as white space, so it has to be accepted separately from the space and line breaks
    // around the array.
    ContentBlockerContainer container = loaded("\xEF\xBB\xBF \n[{\"trigger\":{\"url-filter\":\".*\"},\"action\":{\"type\":\"script\",\"script\":\"a()\"}}]\n");
    ASSERT_EQ(container.blockerRules().size(), 1u);
    EXPECT_EQ(lookup(container, "https://example.com/").scripts, List { "a()" });
}

TEST(ContentBlockerContainerLoad, EmptyArrayLoadsNothing)
{
    ContentBlockerContainer container = loaded("[]");
    EXPECT_TRUE(container.blockerRules().empty());
    EXPECT_EQ(lookup(container, "https://example.com/"), BlockerData {});
}

// Loading is all or nothing. Each case starts from a container that already holds one indexed
// rule, then compares the stored text before and after the failed call, so a rule or an index
// entry left behind would show.
TEST(ContentBlockerContainerLoad, FailuresAddNothingAndKeepTheIndex)
{
    struct Case {
        const char* name;
        std::string json;
        EngineFailure failure;
    };
    // 0xC3 opens a two-byte UTF-8 sequence, but the next byte is a quote and not a continuation
    // byte, so the text is not valid UTF-8 although its brackets and quotes balance.
    const std::string notUtf8 = "[\"\xC3\"]";
    // The order of checks shows in which failure is reported. With both a wrong type and a later
    // syntax fault, the syntax fault wins: the text has 37 bytes, so its end is found at byte 37,
    // and the number 7 given as a type is not mentioned. In the last case the path "[1]" counts
    // entries from zero, and the sound entry before it must not be added either.
    const std::vector<Case> cases = {
        { "not UTF-8", notUtf8, ContentBlockerError::invalidJson(notUtf8) },
        { "not JSON", "[{",
            JsonReaderError { "parse error at byte 2: expected a string, found the end of the text" } },
        { "empty text", "",
            JsonReaderError { "parse error at byte 0: expected a value, found the end of the text" } },
        { "not an array", "{}", JsonReaderError { "expected an array of content-blocker entries, found an object" } },
        { "a syntax fault after a fault of shape", R"([{"trigger":{},"action":{"type":7}},{)",
            JsonReaderError { "parse error at byte 37: expected a string, found the end of the text" } },
        { "second entry malformed",
            R"j([{"trigger":{"url-filter":".*"},"action":{"type":"script","script":"x()"}},{"trigger":{},"action":{"type":7}}])j",
            JsonReaderError { "[1].action.type: expected a string, found a number" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new container for each case keeps one case's outcome from reaching the next.
        ContentBlockerContainer container = loaded(R"j([{"trigger":{"url-filter":".*","if-domain":["a.com"]},"action":{"type":"script"}}])j");
        const std::string before = stored(container);
        auto result = container.loadJson(c.json);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.failure);
        EXPECT_EQ(stored(container), before);
    }
}

// The byte 0xFF occurs in no valid UTF-8 text. The description carries the refused input as it
// came, so it is itself not valid UTF-8 here.
TEST(ContentBlockerContainerLoad, InvalidJsonDescription)
{
    ContentBlockerContainer container;
    auto result = container.loadJson("\xFF");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(describe(result.error()), "Invalid JSON: \xFF");
}

// The data is compared as a whole. A list that a case does not name in its initializer is empty,
// so the case also demands that nothing was added to that list.
struct LookupCase {
    const char* name;
    const char* address;
    BlockerData data;
};

// Runs the cases in order against one container, so later cases may meet expressions compiled for
// earlier ones. A mismatch is reported under the case's name and the remaining cases still run.
void expectLookups(const ContentBlockerContainer& container, const std::vector<LookupCase>& cases)
{
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lookup(container, c.address), c.data);
    }
}

TEST(ContentBlockerContainerLookup, LaterRulesFirstAndExceptionsCancelEarlierOnes)
{
    ContentBlockerContainer container = loaded(R"j([
        {"trigger":{"url-filter":".*","if-domain":["*example.com"]},"action":{"type":"script","script":"A"}},
        {"trigger":{"url-filter":".*","if-domain":["*example.com"]},"action":{"type":"ignore-previous-rules"}},
        {"trigger":{"url-filter":".*","if-domain":["*example.com"]},"action":{"type":"css-inject","css":"C"}},
        {"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"script","script":"D"}},
        {"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"script","script":"E"}},
        {"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"css-extended","css":"F"}},
        {"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"scriptlet","scriptlet":"name","scriptletParam":"G"}}
    ])j");
    expectLookups(container, {
        { "exception cancels the rules before it only", "https://example.com/", { .cssInject = { "C" } } },
        { "each list holds later rules first", "https://www.example.org/", { .scripts = { "E", "D" }, .cssExtended = { "F" }, .scriptlets = { "G" } } },
        { "no rule for the host", "https://example.net/", {} },
    });
}

TEST(ContentBlockerContainerLookup, OnlyExceptionsThatCoverThePageEndTheWalk)
{
    // A site's scriptlets, then network exceptions that reach the advanced
    // list too: one about the site's own scripts ("@@||site.example^$script,1p")
    // says nothing about the page; one about documents, or about every
    // resource, covers the page and everything before it.
    const std::string scriptlets = R"j(
        {"trigger":{"url-filter":".*","if-domain":["*site.example"]},"action":{"type":"scriptlet","scriptlet":"a","scriptletParam":"A"}},
        {"trigger":{"url-filter":".*","if-domain":["*site.example"]},"action":{"type":"css-extended","css":"B"}},)j";
    // This text is spliced into JSON, so each backslash of the expression is written twice here
    // and becomes a single one when the rule is read.
    const std::string siteFilter = R"j(^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*site\\.example([\\/:&\\?].*)?$)j";
    struct Case {
        const char* name;
        std::string exception;
        BlockerData data;
    };
    // The answer when the exception does not end the walk. The exception is the last rule and is
    // met first, so one that covers the page hides both of these and leaves the answer empty.
    const BlockerData all { .cssExtended = { "B" }, .scriptlets = { "A" } };
    const Case cases[] = {
        { "scripts only, first party",
            R"j({"trigger":{"url-filter":")j" + siteFilter + R"j(","load-type":["first-party"],"resource-type":["script"]},"action":{"type":"ignore-previous-rules"}})j",
            all },
        { "images and media",
            R"j({"trigger":{"url-filter":".*","resource-type":["image","media"],"if-domain":["*site.example"]},"action":{"type":"ignore-previous-rules"}})j",
            all },
        { "an empty resource list names every resource",
            R"j({"trigger":{"url-filter":".*","resource-type":[],"if-domain":["*site.example"]},"action":{"type":"ignore-previous-rules"}})j", {} },
        { "documents",
            R"j({"trigger":{"url-filter":".*","resource-type":["script","document"],"if-domain":["*site.example"]},"action":{"type":"ignore-previous-rules"}})j",
            {} },
        { "no resource type: the whole site",
            R"j({"trigger":{"url-filter":".*","if-domain":["*site.example"]},"action":{"type":"ignore-previous-rules"}})j", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scriptlets text already ends in a comma, so the exception follows it directly and
        // takes position 2.
        const std::string json = "[" + scriptlets + c.exception + "]";
        ContentBlockerContainer container = loaded(json);
        EXPECT_EQ(lookup(container, "https://site.example/"), c.data);
        // The stored form keeps what the exception is about.
        EXPECT_EQ(lookup(restored(stored(container)), "https://site.example/"), c.data);
    }
}

TEST(ContentBlockerContainerLookup, ContributionsByType)
{
    // Each type reads one field: the css on the first script rule is passed over, and a scriptlet
    // without a parameter adds nothing even though it has a name. The types block and
    // css-display-none feed none of the lists. A rule with an empty or absent url-filter is not
    // taken as one that matches everywhere, so its script must not appear.
    ContentBlockerContainer container = loaded(R"j([
        {"trigger":{"url-filter":".*"},"action":{"type":"script","script":"s()","css":"ignored"}},
        {"trigger":{"url-filter":".*"},"action":{"type":"script","script":""}},
        {"trigger":{"url-filter":".*"},"action":{"type":"script"}},
        {"trigger":{"url-filter":".*"},"action":{"type":"scriptlet","scriptlet":"only-the-name"}},
        {"trigger":{"url-filter":".*"},"action":{"type":"css-inject","css":"#a { color: red }"}},
        {"trigger":{"url-filter":".*"},"action":{"type":"css-extended","css":"#b:has(i)"}},
        {"trigger":{"url-filter":".*"},"action":{"type":"block","script":"not added"}},
        {"trigger":{"url-filter":".*"},"action":{"type":"css-display-none","css":"not added"}},
        {"trigger":{"url-filter":""},"action":{"type":"script","script":"empty filter"}},
        {"trigger":{},"action":{"type":"script","script":"no filter"}}
    ])j");
    expectLookups(container, {
        { "texts from their fields; empty and absent add nothing", "https://example.com/",
            { .scripts = { "s()" }, .cssExtended = { "#b:has(i)" }, .cssInject = { "#a { color: red }" } } },
    });
}

// A shortcut found in the lower-cased address accepts a rule at once, before its domain lists and
// its expression are asked. So "/ADS" on example.com yields "shortcut" although unless-domain
// names that very host. Without the shortcut, both the domain lists and the expression must agree.
// An address without a host can be accepted through a shortcut alone, which is why "generic" is
// missing for about:blank.
TEST(ContentBlockerContainerLookup, ShortcutAcceptsWithoutDomainsOrFilter)
{
    ContentBlockerContainer container = loaded(R"j([
        {"trigger":{"url-filter":"ads","unless-domain":["example.com"]},"action":{"type":"script","script":"shortcut"}},
        {"trigger":{"url-filter":".*"},"action":{"type":"script","script":"generic"}},
        {"trigger":{"url-filter":"blank"},"action":{"type":"script","script":"blank page"}}
    ])j");
    ASSERT_EQ(container.blockerRules()[0].shortcut, "ads");
    // "ads" is shorter than the five-character window and ".*" has no plain text, so both rules
    // are examined for every address; "blank" is just long enough to be filed. The parentheses
    // keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(container.networkEngine().otherRules(), (Positions { 0, 1 }));
    expectLookups(container, {
        { "shortcut in the lower-cased address", "https://example.com/ADS", { .scripts = { "generic", "shortcut" } } },
        { "no shortcut: domain lists apply", "https://example.com/page", { .scripts = { "generic" } } },
        { "no shortcut: url-filter applies", "https://other.com/page", { .scripts = { "generic" } } },
        { "address without host: only shortcut rules", "about:blank", { .scripts = { "blank page" } } },
        { "file address without host", "file:///ads/x", { .scripts = { "shortcut" } } },
    });
}

TEST(ContentBlockerContainerLookup, DomainEntries)
{
    // Every rule is in otherRules, so the domain lists alone decide.
    ContentBlockerContainer container = restored(R"j({"blockerRules":[
        {"ifDomain":["*example.com"],"urlFilter":".*","type":"script","script":"wide"},
        {"ifDomain":["example.com"],"urlFilter":".*","type":"script","script":"exact"},
        {"unlessDomain":["*example.com"],"urlFilter":".*","type":"script","script":"unless wide"},
        {"ifDomain":["*"],"urlFilter":".*","type":"script","script":"star"},
        {"ifDomain":[],"unlessDomain":[],"urlFilter":".*","type":"script","script":"empty lists"},
        {"ifDomain":["a.org","*b.org"],"unlessDomain":["x.b.org"],"urlFilter":".*","type":"script","script":"both"}
    ],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[0,1,2,3,4,5]}})j");
    // Expected lists read from position 5 down to 0. A star entry compares only the end of the
    // host, so "*example.com" admits badexample.com too, while an entry without a star needs the
    // whole host. Empty lists restrict nothing. For x.b.org the last rule is admitted by "*b.org"
    // but refused by its unless-domain entry; y.b.org passes both.
    expectLookups(container, {
        { "the domain itself", "https://example.com/", { .scripts = { "empty lists", "star", "exact", "wide" } } },
        { "a subdomain", "https://sub.example.com/", { .scripts = { "empty lists", "star", "wide" } } },
        { "any host ending in the text", "https://badexample.com/", { .scripts = { "empty lists", "star", "wide" } } },
        { "another host", "https://example.net/", { .scripts = { "empty lists", "star", "unless wide" } } },
        { "hosts keep their case", "https://EXAMPLE.com/", { .scripts = { "empty lists", "star", "unless wide" } } },
        { "if-domain admits, unless-domain refuses", "https://x.b.org/", { .scripts = { "empty lists", "star", "unless wide" } } },
        { "if-domain admits, unless-domain does not refuse", "https://y.b.org/", { .scripts = { "both", "empty lists", "star", "unless wide" } } },
        { "no host", "about:blank", {} },
    });
}

// The stored form accepts expressions that cannot be compiled. RE2 has no lookbehind and "(" is
// unbalanced, so those two rules contribute nothing, and they must neither fail the lookup nor
// disturb their neighbours. The others are case-sensitive: "/ads1" satisfies positions 4, 1 and 0,
// while "/ADS" satisfies 4 and 2.
TEST(ContentBlockerContainerLookup, UrlFilters)
{
    ContentBlockerContainer container = restored(R"j({"blockerRules":[
        {"urlFilter":"^https://example\\.com/ads","type":"script","script":"anchored"},
        {"urlFilter":"ads\\d","type":"script","script":"anywhere"},
        {"urlFilter":"^https://example\\.com/ADS","type":"script","script":"case-sensitive"},
        {"urlFilter":"(?<=x)ads","type":"script","script":"does not compile"},
        {"urlFilter":"^[htpsw]+:\\/\\/","type":"script","script":"any scheme"},
        {"urlFilter":"(","type":"script","script":"broken"}
    ],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[0,1,2,3,4,5]}})j");
    expectLookups(container, {
        { "anchored and anywhere", "https://example.com/ads1", { .scripts = { "any scheme", "anywhere", "anchored" } } },
        { "no match", "https://example.com/page", { .scripts = { "any scheme" } } },
        { "case counts", "https://example.com/ADS", { .scripts = { "any scheme", "case-sensitive" } } },
    });
    // The same answers again, now from the kept compiled expressions.
    expectLookups(container, {
        { "anchored and anywhere, again", "https://example.com/ads1", { .scripts = { "any scheme", "anywhere", "anchored" } } },
    });
}

TEST(ContentBlockerContainerLookup, TextsEveryMatchHoldsDecideNothingAlone)
{
    // A lookup refuses an address that lacks the texts a filter's matches
    // all hold before it runs the expression (and keeps only the start of
    // the longest one per rule): holding a part of them, or all of them,
    // must still leave the answer to the expression.
    ContentBlockerContainer container = restored(R"j({"blockerRules":[
        {"urlFilter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*example\\.org\\/advertisement\\/","type":"script","script":"long text"},
        {"urlFilter":"^https:\\/\\/[a-z]+\\.example\\.net\\/banner[0-9]+","type":"script","script":"longest text second"},
        {"urlFilter":"TRACK\\.js","type":"script","script":"capitals"},
        {"urlFilter":"(ads|banner)\\.gif","type":"script","script":"alternation"},
        {"urlFilter":"ad[s[^x]]","type":"script","script":"inexpressible"}
    ],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[0,1,2,3,4]}})j");
    // The near misses each differ in one detail. "advertisXment" agrees with the long text only up
    // to the X; "/banner" lacks the digit that "[0-9]+" needs; and in the last address the capital
    // "A" fails "[a-z]+", so only the alternation matches, through "ads.gif".
    const std::vector<LookupCase> cases {
        { "whole text held", "https://www.example.org/advertisement/x", { .scripts = { "long text" } } },
        { "only the start of the text held", "https://www.example.org/advertisXment/", {} },
        { "the text held, but not where the expression wants it", "https://example.org.advertisement/", {} },
        { "second text the longest, held", "https://a.example.net/banner12", { .scripts = { "longest text second" } } },
        { "texts held, expression fails", "https://a.example.net/banner", {} },
        { "case counts", "https://x.com/TRACK.js", { .scripts = { "capitals" } } },
        { "other case", "https://x.com/track.js", {} },
        { "no text every match holds", "https://x.com/banner.gif", { .scripts = { "alternation" } } },
        { "an address with capitals and all the texts", "https://A.example.net/banner1?Q=ads.gif",
            { .scripts = { "alternation" } } },
    };
    expectLookups(container, cases);
    // Again, now from what the first lookups kept of each rule.
    expectLookups(container, cases);
}

// Both if-domain entries are filed under "example.com", which puts the rule in the candidates
// twice, and candidates are not made unique. For a.example.com both copies are accepted through
// the star entry, since acceptance looks at the rule's whole list and not at the entry that led to
// it.
TEST(ContentBlockerContainerLookup, CandidateTwiceContributesTwice)
{
    ContentBlockerContainer container = loaded(R"j([
        {"trigger":{"url-filter":".*","if-domain":["example.com","*example.com"]},"action":{"type":"css-inject","css":"twice"}}
    ])j");
    EXPECT_EQ(lookup(container, "https://example.com/").cssInject, (List { "twice", "twice" }));
    EXPECT_EQ(lookup(container, "https://a.example.com/").cssInject, (List { "twice", "twice" }));
    EXPECT_EQ(lookup(container, "https://example.net/").cssInject, List {});
}

TEST(ContentBlockerContainerLookup, ConverterStyleFilterIsFiledUnderPlainText)
{
    // The plain method keeps the expression syntax in the shortcut; windows
    // such as "[htps" occur in no address, so the rule is filed under a
    // window of the text every matching address holds, and is then accepted
    // through its expression.
    ContentBlockerContainer container = loaded(R"j([
        {"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*example\\.org\\/ads"},"action":{"type":"script","script":"s()"}},
        {"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*example\\.org\\/ads"},"action":{"type":"script","script":"t()"}}
    ])j");
    // Only the leading "^" is gone; the brackets and escapes remain. Such a shortcut is not found
    // in these addresses, so acceptance has to come from the expression.
    EXPECT_EQ(container.blockerRules()[0].shortcut, R"j([htpsw]+:\/\/([a-z0-9-]+\.)*example\.org\/ads)j");
    const auto& table = container.networkEngine().shortcutsLookupTable();
    EXPECT_FALSE(table.find(NetworkEngine::lookupHash("[htps")));
    EXPECT_FALSE(table.find(NetworkEngine::lookupHash("htpsw")));
    // Both rules are filed under windows of "example.org/ads", the rarest first.
    ASSERT_TRUE(table.find(NetworkEngine::lookupHash("examp")));
    // With the first rule filed under "examp", that window is no longer the rarest, so the second
    // rule goes to the next one, "xampl".
    ASSERT_TRUE(table.find(NetworkEngine::lookupHash("xampl")));
    // The two rules are reached through different windows, yet the later rule still comes first:
    // order follows the position and not the place where a window occurs in the address.
    EXPECT_EQ(lookup(container, "https://example.org/ads").scripts, (std::vector<std::string> { "t()", "s()" }));
    // This address holds both windows too, so both rules are candidates, and it is the expression
    // that refuses them for lacking "/ads".
    EXPECT_EQ(lookup(container, "https://example.org/news").scripts, std::vector<std::string> {});
}

TEST(ContentBlockerContainerLookup, HostStartReachesEveryDepthThroughItsShortcut)
{
    // The host start's "*" repeats a group: a short host after it is still
    // the text the rule is filed under, not the start of another piece.
    ContentBlockerContainer container = loaded(R"j([
        {"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*ad\\.cc([\\/:&\\?].*)?$"},"action":{"type":"script","script":"s()"}}
    ])j");
    // "ad.cc" is exactly five characters and so gives one window. An empty otherRules shows that
    // the rule was filed there and is not examined for every address.
    EXPECT_TRUE(container.networkEngine().otherRules().empty());
    EXPECT_TRUE(container.networkEngine().shortcutsLookupTable().find(NetworkEngine::lookupHash("ad.cc")));
    for (const char* address : { "https://ad.cc/", "https://a.ad.cc/x", "https://b.a.ad.cc/", "http://c.b.a.ad.cc:8080/" }) {
        SCOPED_TRACE(address);
        EXPECT_EQ(lookup(container, address).scripts, std::vector<std::string> { "s()" });
    }
    // Each of these holds "ad.cc" and so reaches the rule, but the expression refuses it. In
    // "bad.cc" the "b" is not followed by a dot, as the repeated group demands; in "ad.cc.example"
    // a dot follows where only "/", ":", "&", "?" or the end may; in the last, the text stands
    // after the host.
    for (const char* address : { "https://bad.cc/", "https://ad.cc.example/", "https://x.org/?ad.cc" }) {
        SCOPED_TRACE(address);
        EXPECT_EQ(lookup(container, address).scripts, std::vector<std::string> {});
    }
}

TEST(ContentBlockerContainerLookup, CountedRepetitionIsFoundThroughTheTextAfterIt)
{
    ContentBlockerContainer container = loaded(R"j([
        {"trigger":{"url-filter":"^[htpsw]+:\\/\\/[a-z]{10,20}\\.example\\.com\\/"},"action":{"type":"script","script":"s()"}}
    ])j");
    // The counts inside "{10,20}" happen to be five characters long. Taken for plain text they
    // would file the rule under a window that matching addresses need not hold, and it would be
    // missed.
    EXPECT_FALSE(container.networkEngine().shortcutsLookupTable().find(NetworkEngine::lookupHash("10,20")));
    // The first label has 12 letters, within 10 to 20; "short" has 5 and is refused, although the
    // text after the repetition is the same.
    EXPECT_EQ(lookup(container, "https://abcdefghijkl.example.com/").scripts, std::vector<std::string> { "s()" });
    EXPECT_EQ(lookup(container, "https://short.example.com/").scripts, std::vector<std::string> {});
}

TEST(ContentBlockerContainerLookup, NestedClassesReadAsThePlatformReadsThem)
{
    // "[[ab]]" is one class of a and b to the platform's expression engine.
    ContentBlockerContainer container = loaded(R"j([
        {"trigger":{"url-filter":"^https:\\/\\/x\\.example\\/[[ab]]$"},"action":{"type":"script","script":"s()"}}
    ])j");
    // Read the other way, as a class of "[", "a" and "b" followed by a literal "]", the filter
    // would give the opposite answers: "/a" would fail and "/a]" would match.
    EXPECT_EQ(lookup(container, "https://x.example/a").scripts, std::vector<std::string> { "s()" });
    EXPECT_EQ(lookup(container, "https://x.example/a]").scripts, std::vector<std::string> {});

    ContentBlockerContainer refusing;
    auto result = refusing.loadJson(R"j([{"trigger":{"url-filter":".*"},"action":{"type":"script","script":"a()"}},
        {"trigger":{"url-filter":"ad[s[^x]]"},"action":{"type":"script","script":"b()"}}])j");
    ASSERT_FALSE(result.has_value());
    // Bytes of the filter are counted from zero: "a", "d", "[", "s", and then the inner "[" at 4.
    // The first entry is sound, yet it is dropped together with the refused one.
    EXPECT_EQ(describe(result.error()),
        R"([1].trigger.url-filter: a negated class inside a class, which RE2 cannot express at byte 4 of "ad[s[^x]]")");
    EXPECT_TRUE(refusing.blockerRules().empty());
}

// Lookups on a const container still fill its store of compiled expressions, so threads that start
// together compete to compile the same ones. Every thread must get the answers that a single
// thread gets.
TEST(ContentBlockerContainerLookup, ParallelLookupsGiveTheSequentialAnswers)
{
    // 200 rules with 20 distinct expressions, all examined for every address.
    std::string json = R"j({"blockerRules":[)j";
    std::string others;
    for (int i = 0; i < 200; ++i) {
        if (i > 0) {
            json += ",";
            others += ",";
        }
        // Rule i matches host i modulo 20, so each expression is shared by ten rules whose scripts
        // differ.
        json += R"j({"urlFilter":"^https://host)j" + std::to_string(i % 20) + R"j(\\.com/p[0-9]+","type":"script","script":"s)j" + std::to_string(i) + R"j("})j";
        others += std::to_string(i);
    }
    json += R"j(],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[)j" + others + "]}}";
    ContentBlockerContainer container = restored(json);
    std::vector<std::string> addresses;
    // Hosts run from 0 to 24 while the rules name only 0 to 19, so some addresses match nothing.
    for (int i = 0; i < 40; ++i)
        addresses.push_back("https://host" + std::to_string(i % 25) + ".com/p" + std::to_string(i));

    std::vector<BlockerData> expected;
    {
        // The expected answers come from a separate container. Using the shared one here would
        // compile its expressions beforehand, and the threads would then only read them.
        ContentBlockerContainer fresh = restored(json);
        for (const std::string& address : addresses)
            expected.push_back(lookup(fresh, address));
    }
    std::vector<std::vector<BlockerData>> answers(4);
    std::vector<std::thread> threads;
    // The outer vector has its full size before the first thread starts, so these references stay
    // valid, and each thread appends to its own element alone.
    for (auto& answer : answers)
        threads.emplace_back([&] {
            for (const std::string& address : addresses)
                answer.push_back(container.getBlockerData(*Url::parse(address)));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& answer : answers)
        EXPECT_EQ(answer, expected);
    // Address 3 is on host3, which rules 3, 23 and so on up to 183 match, highest position first.
    // Address 20 is on host20, which no rule names.
    EXPECT_EQ(expected[3].scripts, (List { "s183", "s163", "s143", "s123", "s103", "s83", "s63", "s43", "s23", "s3" }));
    EXPECT_EQ(expected[20].scripts, List {});
}

TEST(ContentBlockerContainerStoredForm, WritesRulesAndIndex)
{
    ContentBlockerContainer container = loaded(R"j([
        {"trigger":{"url-filter":".*","if-domain":["*example.com"]},"action":{"type":"scriptlet","scriptlet":"log","scriptletParam":"{\"name\":\"log\"}"}},
        {"trigger":{"url-filter":"||ads.example.net^","unless-domain":["a.org"]},"action":{"type":"css-inject","css":"#ad { display: none }"}}
    ])j");
    // The comparison is by text, so the order of the fields counts as well as their values. Fields
    // without content are left out of a rule: the first has no shortcut and the second no
    // scriptlet. The tables are flat arrays in which a key is followed by its positions, and the
    // histogram pairs the same shortcut key with the count 1.
    const std::string expected = R"j({"blockerRules":[)j"
                                 R"j({"ifDomain":["*example.com"],"urlFilter":".*","type":"scriptlet","scriptlet":"log","scriptletParam":"{\"name\":\"log\"}"},)j"
                                 R"j({"urlFilter":"||ads.example.net^","unlessDomain":["a.org"],"shortcut":"ads.example.net","type":"css-inject","css":"#ad { display: none }"}],)j"
                                 R"j("networkEngine":{"shortcutLength":5,"domainsLookupTable":[3653638078,[0]],"shortcutsLookupTable":[252907120,[1]],)j"
                                 R"j("shortcutsHistogram":[252907120,1],"otherRules":[]}})j";
    EXPECT_EQ(stored(container), expected);
    // Reading starts from the literal, so it is checked against the fixed form. Writing the result
    // again must give the same bytes.
    ContentBlockerContainer back = restored(expected);
    EXPECT_EQ(back.blockerRules(), container.blockerRules());
    EXPECT_EQ(back.networkEngine(), container.networkEngine());
    EXPECT_EQ(stored(back), expected);
}

// Messages begin with the name given to fromStored and then the path to the fault. Rules are read
// before the index: a faulty rule is reported although the index is missing as well. Positions
// must lie below the rule count, so with one rule [0,1] fails at its second element.
TEST(ContentBlockerContainerStoredForm, RefusesMalformedRecords)
{
    struct Case {
        const char* name;
        const char* json;
        const char* message;
    };
    const std::vector<Case> cases = {
        { "not an object", "[]", "container: expected an object, found an array" },
        { "rules missing", R"j({"networkEngine":{}})j", "container.blockerRules: missing" },
        { "rules an object", R"j({"blockerRules":{}})j", "container.blockerRules: expected an array, found an object" },
        { "rule without type", R"j({"blockerRules":[{"type":"script"},{}]})j", "container.blockerRules[1].type: missing" },
        { "index missing", R"j({"blockerRules":[]})j", "container.networkEngine: missing" },
        { "index names a position past the rules",
            R"j({"blockerRules":[{"type":"script"}],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[0,1]}})j",
            "container.networkEngine.otherRules[1]: position 1 is not below the rule count 1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto container = ContentBlockerContainer::fromStored(c.json, "container");
        ASSERT_FALSE(container.has_value());
        EXPECT_EQ(container.error().message, c.message);
    }
}

} // namespace
} // namespace velmora
