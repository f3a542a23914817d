/*
 * Checks the compiler end to end: short filter lists are parsed into rules, filed in a session,
 * finished, and the resulting entries compared with expected JSON or with the result of another
 * way of filing the same list. The tests on small lists go through compile(), which hides the
 * session and returns its compilation, and read it through dump() or categoryJson(). The tests
 * about splitting, ordering and look-ahead drive sessions by hand and compare what a Distributor
 * makes of both compilations. In every path the rules are filed before the session is finished,
 * and the compilation is read after that. Cancellation is tested with two small handles that count
 * polls.
 */
#include "ContentBlockerConverter/Compilation/Compiler.h"

#include "ContentBlockerConverter/Compilation/CompilationTestSupport.h"
#include "ContentBlockerConverter/Compilation/Distributor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

namespace velmora {
namespace {

using testing::distribute;
using testing::entryTexts;

// Defaults suit the plain cases: no optimizing, no advanced categories, Safari 15 and no
// cancellation. Cases name only what they change, with designated initializers, so the order of
// the fields matters to them.
struct Options {
    bool optimize = false;
    bool advanced = false;
    SafariVersion version = SafariVersion::safari15();
    const CancellationHandle* progress = nullptr;
};

// The rules of `lines` as a session gets them, each with its line, for
// lines that all make rules.
std::pair<std::vector<RulePtr>, std::vector<std::size_t>> rulesInLineOrder(const std::vector<std::string>& lines, SafariVersion version)
{
    // Counts parse failures only; conversion failures go to the counter the caller gives its entry
    // factory.
    ErrorsCounter errors;
    std::vector<RulePtr> rules;
    // Runs parallel to `rules`: lineOf[i] is the index in `lines` of rules[i], which is what add()
    // wants beside the rule.
    std::vector<std::size_t> lineOf;
    RuleFactory(errors).forEachRule(lines, version, nullptr, [&](std::size_t line, RulePtr rule) {
        rules.push_back(std::move(rule));
        lineOf.push_back(line);
    });
    // An EXPECT does not return, so a bad fixture line is reported here and the test goes on with
    // fewer rules; later mismatches may then be mere consequences.
    EXPECT_EQ(errors.count, 0) << "a fixture rule failed to parse";
    return { std::move(rules), std::move(lineOf) };
}

// Files each rule with its line, in order, then finishes the session;
// false when cancelled.
bool fileAndFinish(Compiler::Session& session, const std::vector<RulePtr>& rules, const std::vector<std::size_t>& lineOf,
    const CancellationHandle* progress = nullptr)
{
    for (std::size_t i = 0; i < rules.size(); ++i)
        session.add(*rules[i], lineOf[i]);
    // Finishing has to wait for the last rule, since an exception may come after the entry it
    // cancels.
    return testing::finish(session, progress);
}

// What is left of a session once compile() has let it go. When `finished` is false, `result` is
// incomplete and its entries prove nothing.
struct Compiled {
    StreamedCompilation result;
    int errors = 0;
    bool finished = false;
};

// `lines` compiled as the conversion entry compiles a list: filed by one
// session in line order, then finished (polling `options.progress`).
Compiled compile(const std::vector<std::string>& lines, Options options = {})
{
    const auto [rules, lineOf] = rulesInLineOrder(lines, options.version);
    // A counter of its own, so that `errors` in the returned value holds conversion failures
    // without any from parsing.
    ErrorsCounter errors;
    BlockerEntryFactory factory(options.advanced, errors, options.version);
    Compiler compiler(options.optimize, options.advanced, factory);
    // Declared after the factory and the compiler and so destroyed before them, as both must
    // outlive the session. The null observer means failures are only counted here.
    Compiler::Session session(compiler, nullptr);
    Compiled compiled;
    compiled.finished = fileAndFinish(session, rules, lineOf, options.progress);
    // The session owns its compilation and ends with this function, so the compilation is moved
    // out. That is done for a cancelled run too, and callers look at `finished` first.
    compiled.result = std::move(session.compilation());
    compiled.errors = errors.count;
    return compiled;
}

// The entries of `category` as one JSON array.
std::string categoryJson(const StreamedCompilation& compiled, EntryCategory category)
{
    std::string out = "[";
    // The opening bracket makes the size 1, so a comma goes in only once an entry has been added:
    // entries A and B give "[A,B]", and an empty category gives "[]".
    for (const std::string& text : entryTexts(compiled, category))
        out.append(out.size() > 1 ? "," : "").append(text);
    return out + "]";
}

// Every non-empty category as "name: [json]", one per line: a canonical
// dump that shows both where entries went and what they hold.
std::string dump(const StreamedCompilation& compiled)
{
    std::string out;
    // Walks the categories in the order of the entryCategories table, which is therefore the order
    // expected texts must list them in. Empty categories are left out, so a list whose rules all
    // cancel out dumps as an empty string.
    for (const EntryCategoryInfo& info : entryCategories) {
        if (compiled.count(info.category) > 0)
            out.append(info.name).append(": ").append(categoryJson(compiled, info.category)).append("\n");
    }
    return out;
}

// Each case compares the whole dump, so an entry in the wrong category fails just as one with
// wrong content does, and so does an entry nobody expected.
TEST(Compiler, SortsAppliesExceptionsAndCompacts)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        Options options;
        std::string expected;
    };
    // Order is part of the expectation. In the case on first appearance, the entry for two domains
    // (.5) comes first although its rule is last; then come the one-domain groups as their domains
    // first appeared, b.example with ".1, .3" and a.example with ".2, .4". Grouping goes by
    // url-filter as well as domain, which is why .a and .c join across .b in the path case.
    const Case cases[] = {
        { "generic hiding is merged into one wide entry", { "##.a", "##.b" }, {},
            R"#(cssBlockingWide: [{"trigger":{"url-filter":".*"},"action":{"type":"css-display-none","selector":".a, .b"}}])#"
            "\n" },
        { "optimize drops generic hiding", { "##.banner" }, { .optimize = true }, "" },
        { "a domain exception cancels the same domain's rule", { "example.org##.ad", "example.org#@#.ad" }, {}, "" },
        { "a domain exception turns a generic rule into unless-domain", { "##.ad", "example.org#@#.ad" }, {},
            R"#(cssBlockingGenericDomainSensitive: [{"trigger":{"url-filter":".*","unless-domain":["*example.org"]},"action":{"type":"css-display-none","selector":".ad"}}])#"
            "\n" },
        { "a generic exception cancels generic and domain rules", { "##.ad", "example.org##.ad", "#@#.ad" }, {}, "" },
        // Cancelled everywhere by the generic exception; an entry with an
        // empty if-domain list would make the browser reject the whole list.
        { "a generic exception cancels an excluded-domain rule", { "~example.org##.ad", "#@#.ad" }, {}, "" },
        { "hiding on one domain is merged in input order", { "example.org##.a", "example.org##.b", "example.org##.c" }, {},
            R"#(cssBlockingDomainSensitive: [{"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"css-display-none","selector":".a, .b, .c"}}])#"
            "\n" },
        { "groups keep the order of first appearance",
            { "b.example##.1", "a.example##.2", "b.example##.3", "a.example##.4", "c.example,d.example##.5" }, {},
            R"#(cssBlockingDomainSensitive: [{"trigger":{"url-filter":".*","if-domain":["*c.example","*d.example"]},"action":{"type":"css-display-none","selector":".5"}},)#"
            R"#({"trigger":{"url-filter":".*","if-domain":["*b.example"]},"action":{"type":"css-display-none","selector":".1, .3"}},)#"
            R"#({"trigger":{"url-filter":".*","if-domain":["*a.example"]},"action":{"type":"css-display-none","selector":".2, .4"}}])#"
            "\n" },
        { "excluded-domain rules are merged per domain", { "~example.org##.a", "~example.org##.b" }, {},
            R"#(cssBlockingGenericDomainSensitive: [{"trigger":{"url-filter":".*","unless-domain":["*example.org"]},"action":{"type":"css-display-none","selector":".a, .b"}}])#"
            "\n" },
        // A rule limited to one path must not be merged into a site-wide entry.
        { "entries with different url filters stay apart", { "[$path=/page]example.org##.a", "example.org##.b", "[$path=/page]example.org##.c" }, {},
            R"#(cssBlockingDomainSensitive: [{"trigger":{"url-filter":".*\\/page","if-domain":["*example.org"]},"action":{"type":"css-display-none","selector":".a, .c"}},)#"
            R"#({"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"css-display-none","selector":".b"}}])#"
            "\n" },
        { "specifichide removes the domain from hiding rules", { "example.org,example.net##.ad", "example.org##.b", "@@||example.org^$specifichide" }, {},
            R"#(cssBlockingDomainSensitive: [{"trigger":{"url-filter":".*","if-domain":["*example.net"]},"action":{"type":"css-display-none","selector":".ad"}}])#"
            "\n" },
        { "scripts are skipped without advanced blocking", { "example.org#%#alert(1)", "example.org#%#//scriptlet('log')" }, {}, "" },
        { "network entries by kind",
            { "||ads.example^", "||imp.example^$important", "@@||ok.example^$important", "@@||site.example^$document", "@@||x.example^$elemhide,jsinject",
                "@@||e.example^$elemhide", "@@||j.example^$jsinject", "@@||g.example^$generichide", "@@||p.example/path" },
            {},
            R"#(cssBlockingGenericHideExceptions: [{"trigger":{"url-filter":".*","if-domain":["*g.example"]},"action":{"type":"ignore-previous-rules"}}])#"
            "\n"
            R"#(cssElemhide: [{"trigger":{"url-filter":".*","if-domain":["*e.example"]},"action":{"type":"ignore-previous-rules"}}])#"
            "\n"
            R"#(urlBlocking: [{"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*ads\\.example([\\/:&\\?].*)?$"},"action":{"type":"block"}}])#"
            "\n"
            R"#(scriptJsInjectExceptions: [{"trigger":{"url-filter":".*","if-domain":["*j.example"]},"action":{"type":"ignore-previous-rules"}}])#"
            "\n"
            R"#(other: [{"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*x\\.example([\\/:&\\?].*)?$","resource-type":["document"]},"action":{"type":"ignore-previous-rules"}},)#"
            R"#({"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*p\\.example\\/path"},"action":{"type":"ignore-previous-rules"}}])#"
            "\n"
            R"#(important: [{"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*imp\\.example([\\/:&\\?].*)?$"},"action":{"type":"block"}}])#"
            "\n"
            R"#(importantExceptions: [{"trigger":{"url-filter":"^[htpsw]+:\\/\\/([a-z0-9-]+\\.)*ok\\.example([\\/:&\\?].*)?$"},"action":{"type":"ignore-previous-rules"}}])#"
            "\n"
            R"#(documentExceptions: [{"trigger":{"url-filter":".*","if-domain":["*site.example"]},"action":{"type":"ignore-previous-rules"}}])#"
            "\n" },
        { "advanced entries and their exceptions",
            { "example.org#%#alert(1)", "example.net#%#alert(1)", "example.org#@%#alert(1)", "example.org#%#//scriptlet('log')",
                "example.org#$#.ad { color: red }", "example.org#@$#.ad { color: red }", "example.net#$#.ad { color: red }",
                "example.org#?#.x:has(.y)", "#?#.w:-abp-contains(ad)" },
            { .advanced = true },
            R"#(extendedCssBlockingWide: [{"trigger":{"url-filter":".*"},"action":{"type":"css-extended","css":".w:-abp-contains(ad)"}}])#"
            "\n"
            R"#(extendedCssBlockingDomainSensitive: [{"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"css-extended","css":".x:has(.y)"}}])#"
            "\n"
            R"#(script: [{"trigger":{"url-filter":".*","if-domain":["*example.net"]},"action":{"type":"script","script":"alert(1)"}}])#"
            "\n"
            R"#(scriptlets: [{"trigger":{"url-filter":".*","if-domain":["*example.org"]},"action":{"type":"scriptlet","scriptlet":"log","scriptletParam":"{\"name\":\"log\",\"args\":[]}"}}])#"
            "\n"
            R"#(cssInjects: [{"trigger":{"url-filter":".*","if-domain":["*example.net"]},"action":{"type":"css-inject","css":".ad { color: red }"}}])#"
            "\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compiled compiled = compile(c.lines, c.options);
        // Ends the whole test, not just this case, because ASSERT returns from the function.
        ASSERT_TRUE(compiled.finished);
        EXPECT_EQ(compiled.errors, 0);
        // Rules are counted as they are filed, whatever becomes of them: "##.banner" under
        // optimize counts 1 and yields no entry, and exceptions count as well.
        EXPECT_EQ(compiled.result.lists.rulesCount, static_cast<int>(c.lines.size()));
        EXPECT_EQ(dump(compiled.result), c.expected);
    }
}

// A scriptlet exception that names arguments cancels the call with exactly
// those arguments; one without arguments cancels every call of the name.
TEST(Compiler, ScriptletExceptionsWithArgumentsCancelOnlyTheirCall)
{
    // Builds the JSON expected for one call. `domains` is the domain part of the trigger without a
    // leading comma, or empty for a generic call; `args` must already be escaped, because
    // scriptletParam is JSON held inside a JSON string.
    auto entry = [](std::string domains, const std::string& args) {
        // The comma separates the domains from the url-filter before them; with no domains it
        // would leave a trailing comma in the trigger.
        if (!domains.empty())
            domains.insert(0, ",");
        return R"#({"trigger":{"url-filter":".*")#" + domains + R"#(},"action":{"type":"scriptlet","scriptlet":"ubo-set",)#"
            + R"#("scriptletParam":"{\"name\":\"ubo-set\",\"args\":[)#" + args + R"#(]}"}})#";
    };
    // Raw strings keep the backslashes, so these match the escaped quotes as they stand in the
    // written entry.
    const std::string abp = R"#(\"abp\",\"false\")#";
    const std::string ads = R"#(\"ads\",\"false\")#";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string expected; // the scriptlet entries
    };
    // Arguments are compared as a whole list: an exception for (ads) or (ads, true) leaves the
    // call (ads, false) alone, while one that gives only the name cancels both calls. For a
    // generic call, an exception on one site does not drop the entry but adds that site to its
    // unless-domain.
    const Case cases[] = {
        { "only the named call is cancelled",
            { "example.org##+js(set, abp, false)", "example.org##+js(set, ads, false)", "example.org#@#+js(set, ads, false)" },
            "[" + entry(R"#("if-domain":["*example.org"])#", abp) + "]" },
        { "the exception may come first", { "example.org#@#+js(set, ads, false)", "example.org##+js(set, abp, false)" },
            "[" + entry(R"#("if-domain":["*example.org"])#", abp) + "]" },
        { "other arguments are not that call", { "example.org##+js(set, ads, false)", "example.org#@#+js(set, ads, true)", "example.org#@#+js(set, ads)" },
            "[" + entry(R"#("if-domain":["*example.org"])#", ads) + "]" },
        { "without arguments every call goes", { "example.org##+js(set, abp, false)", "example.org##+js(set, ads, false)", "example.org#@#+js(set)" },
            "" },
        { "a generic call loses the exception's site",
            { "##+js(set, abp, false)", "##+js(set, ads, false)", "example.org#@#+js(set, ads, false)" },
            "[" + entry("", abp) + "," + entry(R"#("unless-domain":["*example.org"])#", ads) + "]" },
        // The engine reads a site less its subdomain; an exception elsewhere
        // leaves both lists.
        { "a call for a site less its subdomain", { "example.org,~sub.example.org##+js(set, abp, false)", "example.net#@#+js(set, abp, false)" },
            "[" + entry(R"#("if-domain":["*example.org"],"unless-domain":["*sub.example.org"])#", abp) + "]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compiled compiled = compile(c.lines, { .advanced = true, .version = SafariVersion::safari16_4() });
        const StreamedCompilation& result = compiled.result;
        // An empty category would read "[]", so it is mapped to the empty string the cases use for
        // "nothing left".
        EXPECT_EQ(result.count(EntryCategory::scriptlets) == 0 ? "" : categoryJson(result, EntryCategory::scriptlets), c.expected);
    }
}

// A long domain list met by many exceptions is looked up through an index
// of its text; domains appended later (which move that text) must still be
// found, and the removed ones must stay removed.
TEST(Compiler, ExceptionsFindDomainsAppendedToALongList)
{
    // Becomes "~d0.example,~d1.example,...,~d19.example", a generic rule's list of 20 excluded
    // domains.
    std::string excluded;
    for (int i = 0; i < 20; ++i)
        excluded.append(i ? ",~d" : "~d").append(std::to_string(i)).append(".example");
    std::vector<std::string> lines { excluded + "##.ad" };
    // An exception with an excluded domain takes that domain back out of the rule's unless-domain,
    // so these nine remove d0 to d8 and leave 11 domains.
    for (int i = 0; i < 9; ++i)
        lines.push_back("~d" + std::to_string(i) + ".example#@#.ad");
    // Each of these adds its domain to the unless-domain list, which grows from 11 to 41 while
    // lookups into it go on.
    for (int i = 0; i < 30; ++i)
        lines.push_back("e" + std::to_string(i) + ".example#@#.ad");
    // Removes the first and the last of the appended domains and the last of the original ones, so
    // both ends of the appended part and the old part are looked up once more: 41 less 3 leaves
    // 38.
    lines.push_back("~e0.example,~e29.example,~d19.example#@#.ad");

    // The 38 that stay, d9 to d18 and then e1 to e28. They are compared as a sequence, so removals
    // must keep the order of the others and additions must go to the end.
    std::vector<std::string> expected;
    for (int i = 9; i < 19; ++i)
        expected.push_back("*d" + std::to_string(i) + ".example");
    for (int i = 1; i < 29; ++i)
        expected.push_back("*e" + std::to_string(i) + ".example");

    const Compiled compiled = compile(lines);
    const std::vector<std::string> entries = entryTexts(compiled.result, EntryCategory::cssBlockingGenericDomainSensitive);
    ASSERT_EQ(entries.size(), 1u) << dump(compiled.result);
    // Copied out of the parsed document, which is a temporary and gone after this statement.
    const nlohmann::json trigger = nlohmann::json::parse(entries[0])["trigger"];
    // Must be an ASSERT: `trigger` is const, and operator[] on a const json object has undefined
    // behaviour for a key that is not there.
    ASSERT_TRUE(trigger.contains("unless-domain")) << entries[0];
    EXPECT_EQ(trigger["unless-domain"].get<std::vector<std::string>>(), expected);
}

TEST(Compiler, WildcardDomainsMeetExceptionsAndSpecifichideAsTheirDomains)
{
    // "site.*" is held as its stem until something reads its domains: an
    // exception for one of them, or "$specifichide" for one, must still
    // find it; an entry neither names stays whole. Specifichide domains are
    // matched against a stem from whichever side is smaller: their own few,
    // or the hundred suffixes when there are more of them.
    for (std::size_t others : { 0U, 150U }) {
        SCOPED_TRACE(others);
        std::vector<std::string> lines = { "site.*##.w", "site.de#@#.w", "@@||site.com^$specifichide", "site.*##.v", "other.*##.u" };
        // With 150 fillers there are 151 specifichide domains, more than the hundred or so
        // suffixes, so the second round matches from the suffix side. The fillers share no name
        // with the wildcard rules, so both rounds expect the same entries.
        for (std::size_t i = 0; i < others; ++i)
            lines.push_back("@@||filler" + std::to_string(i) + ".org^$specifichide");
        Compiled compiled = compile(lines, { .advanced = true, .version = SafariVersion::safari16_4() });
        const std::vector<std::string> entries = entryTexts(compiled.result, EntryCategory::cssBlockingDomainSensitive);
        const std::string json = categoryJson(compiled.result, EntryCategory::cssBlockingDomainSensitive);
        // One entry for each wildcard rule, in line order. An ASSERT because entries[0] and
        // entries[1] are read next.
        ASSERT_EQ(entries.size(), 3U) << json;
        const std::string& w = entries[0];
        const std::string& v = entries[1];
        // The quotes are part of the searched text, so only the whole domain matches and not a
        // longer one that starts the same way.
        EXPECT_EQ(w.find("\"*site.de\""), std::string::npos) << w;
        EXPECT_EQ(w.find("\"*site.com\""), std::string::npos) << w;
        EXPECT_NE(w.find("\"*site.fr\""), std::string::npos) << w;
        EXPECT_NE(v.find("\"*site.de\""), std::string::npos) << "the exception names another selector";
        EXPECT_EQ(v.find("\"*site.com\""), std::string::npos) << "specifichide takes it from every selector";
        // The third entry, named by no exception, must still be written with its full list of
        // domains; two neighbours in that list stand for the rest.
        EXPECT_NE(json.find("\"*other.com.bd\",\"*other.com.np\""), std::string::npos) << json;
    }
}

TEST(Compiler, WideSelectorsAreChunkedBy250)
{
    std::vector<std::string> lines;
    // One selector more than fits an entry, so the split must give 250 and 1.
    for (int i = 0; i < 251; ++i)
        lines.push_back("##.s" + std::to_string(i));
    const std::vector<std::string> wide = entryTexts(compile(lines).result, EntryCategory::cssBlockingWide);
    ASSERT_EQ(wide.size(), 2u);
    const std::string first = nlohmann::json::parse(wide[0])["action"]["selector"];
    // The start and the end together show that the selectors keep their input order within the
    // entry.
    EXPECT_TRUE(first.starts_with(".s0, .s1, "));
    EXPECT_TRUE(first.ends_with(", .s249"));
    // The selectors hold no commas of their own, so 249 separators mean exactly 250 selectors.
    EXPECT_EQ(std::count(first.begin(), first.end(), ','), 249);
    EXPECT_EQ(nlohmann::json::parse(wide[1])["action"]["selector"], ".s250");
}

TEST(Compiler, CountsEntryFailuresAndGoesOn)
{
    // The first line fails for a domain list that both includes several sites and excludes a
    // subdomain, the second for a regular expression with a counted repeat. The third must still
    // be converted.
    Compiled compiled = compile({ "example.org,example.net,~sub.example.org##.ad", "/a{2}/", "||ok.example^" });
    EXPECT_EQ(compiled.errors, 2);
    // A rule whose conversion fails is counted among the rules all the same.
    EXPECT_EQ(compiled.result.lists.rulesCount, 3);
    EXPECT_EQ(compiled.result.count(EntryCategory::urlBlocking), 1u);
}

TEST(Compiler, OutputAndFailuresDoNotDependOnWhereNetworkRulesSit)
{
    // Rules reach a session in line order, network and other rules mixed.
    // Given the non-network rules first instead, it must give the same
    // output and report conversion failures in the same order, each with
    // the index it was given, and only once finishing.
    const std::vector<std::string> lines = { "/a{2}/", "||ads.example^", "example.org##.a", "@@||ok.example^$elemhide", "##.b",
        "@@||e.example^", "example.org#@#.a", "example.org,example.net,~x.example.org##.ad", "||imp.example^$important", "@@||site.example^$document",
        "example.org#%#//scriptlet('log')", "@@||g.example^$generichide", "@@||j.example^$jsinject", "@@||i.example^$important",
        "example.org#$#body { color: red }", "example.org#?#div:has-text(ad)", "@@||s.example^$specifichide", "s.example##.c" };
    for (bool advanced : { false, true }) {
        SCOPED_TRACE(advanced);
        ErrorsCounter errors;
        const auto [byLine, lineOf] = rulesInLineOrder(lines, SafariVersion::safari15());
        // Gives the non-network rules first, then the network rules, unlike forEachRule(), which
        // keeps to the lines.
        auto ordered = RuleFactory(errors).createRules(lines, SafariVersion::safari15(), nullptr);
        ASSERT_EQ(ordered.size(), byLine.size());
        // Guards the test itself: the first line is a network rule, so if createRules() kept line
        // order the two sessions would get the same input and the comparison would show nothing.
        ASSERT_NE(ordered.front()->isNetworkRule(), byLine.front()->isNetworkRule()) << "the two orders differ";

        // Shared by both sessions through the one factory, so in the end it holds the failures of
        // both.
        ErrorsCounter compileErrors;
        BlockerEntryFactory factory(advanced, compileErrors, SafariVersion::safari15());
        Compiler compiler(false, advanced, factory);
        std::vector<std::string> orderedReports;
        Compiler::Session orderedSession(compiler, [&](std::size_t index, std::string_view text, std::string_view error) {
            // This session was given positions in `ordered` as indexes, so the text is looked up
            // there; the second session is given line numbers and looks into `lines`.
            EXPECT_EQ(ordered[index]->ruleText, text);
            orderedReports.push_back(std::string(text) + " " + std::string(error));
        });
        for (std::size_t i = 0; i < ordered.size(); ++i)
            orderedSession.add(*ordered[i], i);
        ASSERT_TRUE(testing::finish(orderedSession));
        StreamedCompilation& expected = orderedSession.compilation();
        // Both compilations get the same message, so it cannot make the distributed results
        // differ.
        expected.lists.message = "summary";

        std::vector<std::string> sessionReports;
        Compiler::Session session(compiler, [&](std::size_t line, std::string_view text, std::string_view error) {
            EXPECT_EQ(lines[line], text);
            sessionReports.push_back(std::string(text) + " " + std::string(error));
        });
        for (std::size_t i = 0; i < byLine.size(); ++i)
            session.add(*byLine[i], lineOf[i]);
        EXPECT_TRUE(sessionReports.empty()) << "failures are reported when finishing";
        // The halves are called one by one here to show that the reports come complete from the
        // regular one, before the advanced one has run.
        ASSERT_TRUE(session.finishRegular(nullptr));
        EXPECT_EQ(sessionReports.size(), 2u) << "by the regular half";
        ASSERT_TRUE(session.finishAdvanced(nullptr));
        StreamedCompilation& streamed = session.compilation();
        streamed.lists.message = "summary";

        EXPECT_EQ(streamed.lists.rulesCount, expected.lists.rulesCount);
        // Two failing lines, each converted once by each session.
        EXPECT_EQ(compileErrors.count, 4);
        // The regular expression on the first line fails first, yet both sessions report the
        // domain rule before it, because failures of non-network rules come first.
        EXPECT_EQ(sessionReports, orderedReports);
        Distributor distributor(0, advanced, std::nullopt);
        EXPECT_EQ(distribute(distributor, streamed), distribute(distributor, expected));
    }
}

TEST(Compiler, JoinedSessionsFinishedInHalvesMatchOneSession)
{
    // A list filed by three sessions, joined, and finished in two halves at
    // once (the advanced one on another thread), must give what one session
    // gives: element hiding and the advanced lists are worked on in the
    // sessions' parts, so exceptions, generic selectors merged 250 to an
    // entry and entries grouped by domain all cross the parts' borders.
    std::vector<std::string> lines;
    // Five rules a turn give 3000, and the twelve turns with i % 50 == 49 add four each: 3048
    // rules in all.
    for (int i = 0; i < 600; ++i) {
        lines.push_back("##.w" + std::to_string(i));
        lines.push_back("example.org##.g" + std::to_string(i));
        lines.push_back("d" + std::to_string(i % 7) + ".org,~x.d" + std::to_string(i % 7) + ".org##.u" + std::to_string(i));
        lines.push_back("example.com#$#.c" + std::to_string(i) + " { color: red }");
        lines.push_back("site.*#?#div:has-text(t" + std::to_string(i) + ")");
        // The exceptions name selectors from earlier turns: at i = 49 they cancel .g9, .w19 and
        // the style for .c29, so each comes after the rule it is meant for.
        if (i % 50 == 49) {
            lines.push_back("example.org#@#.g" + std::to_string(i - 40));
            lines.push_back("#@#.w" + std::to_string(i - 30));
            lines.push_back("example.com#@$#.c" + std::to_string(i - 20) + " { color: red }");
            lines.push_back("@@||example.org^$specifichide");
        }
    }
    const SafariVersion version = SafariVersion::safari16_4();
    const auto [rules, lineOf] = rulesInLineOrder(lines, version);
    ErrorsCounter errors;
    BlockerEntryFactory factory(true, errors, version);
    Compiler compiler(false, true, factory);
    Distributor distributor(0, true, std::nullopt);

    Compiler::Session whole(compiler, nullptr);
    ASSERT_TRUE(fileAndFinish(whole, rules, lineOf));
    StreamedCompilation& expected = whole.compilation();
    expected.lists.message = "summary";

    // Sessions cannot be copied or moved; the array works because each element is built in place
    // from its initializer.
    Compiler::Session sessions[] = { Compiler::Session(compiler, nullptr), Compiler::Session(compiler, nullptr), Compiler::Session(compiler, nullptr) };
    // Splits the list in runs without reordering it: 3048 rules give 1016 to each session. The
    // first run holds 200 generic selectors, 196 once its exceptions are applied, so the first
    // entry of 250 has to take selectors from the second run.
    for (std::size_t i = 0; i < rules.size(); ++i)
        sessions[i * 3 / rules.size()].add(*rules[i], lineOf[i]);
    // The order here is the order of joining, so it must be that of the lines.
    Compiler::Session* later[] = { &sessions[1], &sessions[2] };
    sessions[0].append(later);
    // Written by the other thread and read only after the join, so it needs no lock.
    bool advancedFinished = false;
    std::thread advanced([&] { advancedFinished = sessions[0].finishAdvanced(nullptr); });
    const bool regularFinished = sessions[0].finishRegular(nullptr);
    // Comes before any ASSERT, since one that failed would return with the thread still joinable,
    // and destroying such a std::thread ends the program.
    advanced.join();
    ASSERT_TRUE(regularFinished && advancedFinished);
    StreamedCompilation& joined = sessions[0].compilation();
    joined.lists.message = "summary";
    EXPECT_EQ(joined.lists.rulesCount, expected.lists.rulesCount);
    // Compared by category first, so that a mismatch names the category before the whole outputs
    // are compared.
    for (const EntryCategoryInfo& info : entryCategories) {
        SCOPED_TRACE(info.name);
        EXPECT_EQ(joined.count(info.category), expected.count(info.category));
    }
    // Shows that the fixture is large enough: 600 generic selectors less the 12 cancelled are 588,
    // which makes entries of 250, 250 and 88.
    EXPECT_GT(expected.count(EntryCategory::cssBlockingWide), 2u);
    EXPECT_EQ(distribute(distributor, joined), distribute(distributor, expected));
}

TEST(Compiler, ScriptletsFinishedAsFiledMatchThoseFinishedAtTheEnd)
{
    // Sessions given every scriptlet exception ahead write each scriptlet
    // at once; joined, they must give what one session finishing its
    // scriptlets at the end gives: exceptions before and after what they
    // cancel, across the sessions' border, narrowing, widening (an exception
    // for one domain of a scriptlet that names none) and dropping entries.
    const std::vector<std::string> withExceptions = { "example.org#@#+js(set-constant, a, 1)",
        "example.org,example.com,site.*##+js(set-constant, a, 1)", "##+js(nowebrtc)", "x.org,y.org##+js(abort-on-property-read, b)",
        "example.com#@%#//scriptlet('ubo-set-constant', 'a', '1')", "site.de#@#+js(set-constant, a, 1)", "z.org##.ad",
        "example.net#@#+js(nowebrtc)", "x.org#@#+js(abort-on-property-read, b)", "y.org#@#+js(abort-on-property-read, b)",
        "w.org##+js(log)", "#@#+js(log)", "example.org##+js(set-constant, a, 1)", "q.org##+js(set-constant, a, 1)",
        "q.org#@#+js(set-constant, a, 2)" };
    // Exception markers all contain "#@", so this keeps the seven blocking lines: six scriptlets
    // and one hiding rule. It covers a look-ahead that finds nothing, where each scriptlet is
    // final as soon as it is filed.
    std::vector<std::string> withoutExceptions;
    for (const std::string& line : withExceptions)
        if (line.find("#@") == std::string::npos)
            withoutExceptions.push_back(line);
    const SafariVersion version = SafariVersion::safari16_4();
    const std::vector<std::string>* const lists[] = { &withExceptions, &withoutExceptions };
    for (const std::vector<std::string>* lines : lists) {
        SCOPED_TRACE(lines == &withExceptions ? "with exceptions" : "without exceptions");
        const auto [rules, lineOf] = rulesInLineOrder(*lines, version);
        ErrorsCounter errors;
        BlockerEntryFactory factory(true, errors, version);
        Compiler compiler(false, true, factory);
        Distributor distributor(0, true, std::nullopt);
        Compiler::Session atTheEnd(compiler, nullptr);
        ASSERT_TRUE(fileAndFinish(atTheEnd, rules, lineOf));
        StreamedCompilation& expected = atTheEnd.compilation();
        expected.lists.message = "summary";
        // The reference session was given no exceptions ahead, so none of its scriptlets may have
        // gone the other way, straight to JSON.
        EXPECT_EQ(expected.written[EntryCategory::scriptlets].size(), 0u) << "held until finished";

        Compiler::Session lookAhead(compiler, nullptr);
        // Only scriptlet exceptions are gathered, in line order; the session is never finished and
        // serves for nothing else.
        for (std::size_t i = 0; i < rules.size(); ++i)
            if (rules[i]->isScriptlet && rules[i]->isWhiteList)
                lookAhead.add(*rules[i], lineOf[i]);
        const auto exceptions = lookAhead.takeScriptletExceptions();
        Compiler::Session first(compiler, nullptr);
        Compiler::Session second(compiler, nullptr);
        // Both sessions share the one immutable set, and both get it before their first rule,
        // since each scriptlet is settled at the moment it is filed.
        for (Compiler::Session* session : { &first, &second })
            session->finishScriptletsWith(exceptions);
        // Of the 15 rules, 7 go to the first session and 8 to the second. The exception for
        // nowebrtc on example.net then sits in the second while its scriptlet is in the first, and
        // the first line's exception must reach a scriptlet near the end of the second.
        for (std::size_t i = 0; i < rules.size(); ++i)
            (i < rules.size() / 2 ? first : second).add(*rules[i], lineOf[i]);
        Compiler::Session* later[] = { &second };
        first.append(later);
        // The check a caller owes after look-ahead: the joined session must have filed as many
        // exceptions as were gathered. The count of the look-ahead session outlasts the taking of
        // its exceptions.
        EXPECT_EQ(first.scriptletExceptionCount(), lookAhead.scriptletExceptionCount());
        ASSERT_TRUE(testing::finish(first));
        StreamedCompilation& streamed = first.compilation();
        streamed.lists.message = "summary";
        // The counterpart of the check on the reference session: here no scriptlet may be waiting
        // in the working lists.
        EXPECT_TRUE(streamed.lists.entries[EntryCategory::scriptlets].empty()) << "written as filed";
        const ConversionResult result = distribute(distributor, streamed);
        EXPECT_EQ(result, distribute(distributor, expected));
        if (lines == &withExceptions) {
            // Left: the wildcard's domains but "site.de", the generic
            // scriptlet, now with an unless-domain, and one only an
            // exception for other arguments names.
            ASSERT_EQ(result.advancedBlockingConvertedCount, 3);
            const std::string& json = *result.advancedBlocking;
            // "example.com" goes although its exception is written in the other scriptlet syntax,
            // so both forms must come down to the same name and arguments. The
            // abort-on-property-read entry loses both its domains and must vanish, not stay with
            // an empty list.
            for (const char* gone : { "\"*example.org\"", "\"*example.com\"", "\"*site.de\"", "abort-on-property-read", "ubo-log" })
                EXPECT_EQ(json.find(gone), std::string::npos) << gone;
            EXPECT_NE(json.find("\"*site.dk\""), std::string::npos);
            EXPECT_NE(json.find(R"("if-domain":["*q.org"])"), std::string::npos);
            EXPECT_NE(json.find(R"("unless-domain":["*example.net"])"), std::string::npos) << json;
        } else {
            // With no exceptions, all six scriptlets stay; the hiding rule is not an advanced
            // entry and is not counted.
            EXPECT_EQ(result.advancedBlockingConvertedCount, 6);
        }
    }
}

// Reports cancelled from the n-th poll on.
class CancelAfter final : public CancellationHandle {
public:
    explicit CancelAfter(int polls) : remaining_(polls) {}
    // The old value is tested, so CancelAfter(2) answers false twice and true from the third poll
    // on, and CancelAfter(0) cancels at the first. The value goes on falling below zero, so a
    // cancellation is never taken back.
    bool isCancelled() const override { return remaining_-- <= 0; }

private:
    // Mutable because isCancelled() is const in the interface. It is a plain int, so a handle must
    // not be polled by two threads at once.
    mutable int remaining_;
};

// Counts the polls, cancelling none.
class CountPolls final : public CancellationHandle {
public:
    bool isCancelled() const override
    {
        ++polls;
        return false;
    }
    mutable int polls = 0;
};

TEST(Compiler, CancellationAtAnyPollStopsFinishing)
{
    // Rules are made, and polled for, before the session files them; the
    // finishing passes poll between them, and a cancellation at any of
    // those polls leaves the compilation unfinished.
    const std::vector<std::string> lines = { "##.a", "example.org##.b", "||ads.example^", "example.org#$#.c { color: red }",
        "example.org#%#//scriptlet('log')" };
    const SafariVersion version = SafariVersion::safari16_4();
    CountPolls counted;
    // The handle is passed to the finishing passes only, as the rules are made with a null one, so
    // this counts exactly the polls of finishing.
    const Compiled uncancelled = compile(lines, { .advanced = true, .version = version, .progress = &counted });
    ASSERT_TRUE(uncancelled.finished);
    ASSERT_GE(counted.polls, 6) << "both halves poll";
    // Goes up to and including the counted number. Were there 6 polls, 0 to 5 would each cancel at
    // a different one, and 6 would answer false to all of them and let the session finish.
    for (int polls = 0; polls <= counted.polls; ++polls) {
        SCOPED_TRACE(polls);
        CancelAfter progress(polls);
        const Compiled compiled = compile(lines, { .advanced = true, .version = version, .progress = &progress });
        EXPECT_EQ(compiled.finished, polls == counted.polls);
        if (compiled.finished) {
            // Only a finished compilation is compared, and it must equal the one made without
            // cancelling; a cancelled one may hold anything between.
            EXPECT_EQ(dump(compiled.result), dump(uncancelled.result));
        }
    }
}

} // namespace
} // namespace velmora
