/*
 * Builds small engines in two ways, by filing rules with addRules or by reading hand-written JSON
 * with fromStored, then checks the tables, the candidates a lookup returns and the stored text. A
 * position is the index of a rule in the list handed to addRules, so the order of the rules in a
 * test decides the numbers it expects. Table contents are mostly read through filedUnder, which
 * hashes a text with the engine's own lookupHash. Lists are compared with their order and repeats,
 * since both are part of what the tests pin down. Tests share no engine, and the table-driven ones
 * name the failing row through SCOPED_TRACE.
 */
#include "ContentBlockerEngine/NetworkEngine.h"

#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <nlohmann/json.hpp>

namespace velmora {
namespace {

using Positions = NetworkEngine::Positions;

// Leaves ifDomain unset, so a rule whose shortcut cannot be filed has no domain table to fall back
// on and lands in otherRules.
BlockerRule withShortcut(std::string shortcut)
{
    return { .urlFilter = "x", .shortcut = std::move(shortcut), .type = "script" };
}

// Leaves the shortcut unset, so filing goes on to the domains. The designators must follow the
// declaration order of BlockerRule's members, as C++ requires.
BlockerRule withDomains(std::vector<std::string> domains)
{
    return { .ifDomain = std::move(domains), .urlFilter = ".*", .type = "script" };
}

// Hashes `text` exactly as given, so a caller passes a domain without its leading star. The list
// is copied into a Positions so that it compares directly with an expected one, and std::nullopt
// keeps an absent key apart from an empty list.
std::optional<Positions> filedUnder(const NetworkEngine::PositionTable& table, std::string_view text)
{
    auto positions = table.find(NetworkEngine::lookupHash(text));
    return positions ? std::optional(Positions(positions->begin(), positions->end())) : std::nullopt;
}

// appendJson adds to what the string already holds, so each call starts from an empty one.
std::string stored(const NetworkEngine& engine)
{
    std::string out;
    engine.appendJson(out);
    return out;
}

TEST(NetworkEngineLookupHash, IsDjb2OverUnicodeScalars)
{
    struct Case {
        const char* name;
        std::string text;
        std::uint32_t hash;
    };
    // The short rows can be worked by hand: "a" is 5381 * 33 + 97 = 177670, and "ab" is 177670 *
    // 33 + 98 = 5863208. The two bytes C3 A9 are the single scalar 233, giving 177573 + 233 =
    // 177806; hashing byte by byte would take two steps and give another number.
    const std::vector<Case> cases = {
        { "empty text", "", 0 },
        { "one letter", "a", 177670 },
        { "two letters", "ab", 5863208 },
        { "a two-byte scalar counts once", "\xC3\xA9", 177806 },
        { "wraps at 32 bits", "abcdefghijklmnopqrstuvwxyz", 3927029252u },
        { "domain", "example.com", 3653638078u },
        { "CJK window", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE5\xBA\x83\xE5\x91\x8A", 1992762753u },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NetworkEngine::lookupHash(c.text), c.hash);
    }
}

TEST(NetworkEngineIsAnyUrlShortcut, RecognisesSchemePrefixes)
{
    struct Case {
        const char* shortcut;
        bool any;
    };
    const std::vector<Case> cases = {
        { "ws://", true },
        { "ws://x", false },
        { "wss:/", false },
        { "|ws://", true },
        { "|ws://x", false },
        { "http", true },
        { "http://x", true },
        { "https://x", false },
        { "|http://x", true },
        { "|https://x", false },
        { "ads.example", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortcut);
        EXPECT_EQ(NetworkEngine::isAnyUrlShortcut(c.shortcut), c.any);
    }
}

TEST(NetworkEngineAddRules, FilesEachRuleInOnePlace)
{
    // Rule 2 has both a usable shortcut and a domain, which shows that the shortcut is tried
    // first. Rule 4 has a shortcut that is refused, so it falls through to its domains, and it is
    // filed under each of them.
    const std::vector<BlockerRule> rules = {
        withShortcut("ws://"),                                                                  // 0: any-address shortcut, no domains
        withShortcut("abcd"),                                                                   // 1: too short
        { .ifDomain = std::vector<std::string> { "a.com" }, .urlFilter = "x", .shortcut = "adserver", .type = "script" }, // 2
        { .urlFilter = ".*", .type = "script" },                                                // 3: neither
        { .ifDomain = std::vector<std::string> { "*example.com", "b.org" }, .urlFilter = ".*", .shortcut = "ws://", .type = "script" }, // 4
        { .ifDomain = std::vector<std::string> {}, .urlFilter = ".*", .type = "script" },       // 5: empty domain list
    };
    NetworkEngine engine;
    engine.addRules(rules);

    EXPECT_EQ(engine.otherRules(), (Positions { 0, 1, 3, 5 }));
    EXPECT_EQ(filedUnder(engine.shortcutsLookupTable(), "adser"), (Positions { 2 }));
    EXPECT_EQ(engine.shortcutsLookupTable().size(), 1u);
    EXPECT_EQ(filedUnder(engine.domainsLookupTable(), "example.com"), (Positions { 4 }));
    EXPECT_EQ(filedUnder(engine.domainsLookupTable(), "b.org"), (Positions { 4 }));
    // Absent because rule 2 was already filed under "adser"; a second filing would return it twice
    // for an address that matches both.
    EXPECT_EQ(filedUnder(engine.domainsLookupTable(), "a.com"), std::nullopt);
    EXPECT_EQ(engine.domainsLookupTable().size(), 2u);

    // Adding the same rules again lists no position twice in otherRules.
    engine.addRules(rules);
    EXPECT_EQ(engine.otherRules(), (Positions { 0, 1, 3, 5 }));
    // Unlike otherRules, the table lists do not drop repeats: position 4 is filed once for each
    // call.
    EXPECT_EQ(filedUnder(engine.domainsLookupTable(), "example.com"), (Positions { 4, 4 }));
}

TEST(NetworkEngineAddRules, HistogramSpreadsRulesOverTheirRarestWindows)
{
    NetworkEngine engine;
    // "adserver" has the windows adser, dserv, serve and erver. Rule 0 finds all counts at zero
    // and takes the first. Rule 1 sees adser at 1 and takes dserv; rule 2 sees both at 1 and takes
    // serve. Rule 3 has dserv as its only window, so it must use it whatever its count.
    engine.addRules(std::vector<BlockerRule> { withShortcut("adserver"), withShortcut("adserver"), withShortcut("adserver"), withShortcut("dserv") });
    EXPECT_EQ(filedUnder(engine.shortcutsLookupTable(), "adser"), (Positions { 0 }));
    EXPECT_EQ(filedUnder(engine.shortcutsLookupTable(), "dserv"), (Positions { 1, 3 }));
    EXPECT_EQ(filedUnder(engine.shortcutsLookupTable(), "serve"), (Positions { 2 }));
    EXPECT_EQ(*engine.shortcutsHistogram().find(NetworkEngine::lookupHash("dserv")), 2);
    // The entries are adser, dserv and serve. "erver" was a possible window too but was not
    // chosen, so weighing a window must not create an entry for it.
    EXPECT_EQ(engine.shortcutsHistogram().size(), 3u);
}

TEST(NetworkEngineAddRules, ExpressionShortcutsAreFiledUnderTextAnAddressMustHold)
{
    struct Case {
        const char* shortcut;
        const char* window; // nullptr: not in the shortcut table
    };
    // For an expression, only literal runs that every match must contain can supply a window, and
    // the first of equally rare windows wins. In the first row "://" is too short and the repeated
    // group may match nothing, so the run "example.org/ads" gives "examp". In the second, the
    // escapes are dropped and ".js?v=banner" gives ".js?v". In "bannerz?s" the optional z ends the
    // run at "banner".
    const Case cases[] = {
        { R"([htpsw]+:\/\/([a-z0-9-]+\.)*example\.org\/ads)", "examp" },
        { R"(ads\/[a-z]+\.js\?v=banner)", ".js?v" },
        { R"(^https:\/\/tracker)", "https" },
        { R"(bannerz?s)", "banne" },
        { R"(a.b.c.d.e.f(adverts))", nullptr }, // only one-letter runs outside the group
        { R"(adserver|tracker)", nullptr },       // alternation: nothing is certain
        { "plain.example", "plain" },              // no expression syntax: every window counts
        { R"([htpsw]+:\/\/[a-z]{10,20}\.example\.com\/)", ".exam" }, // the count's digits are no address text
        { R"(ads{2,}tracker)", "track" },
        { R"(ad[s[x]cdefg]z)", nullptr }, // "cdefg" sits in the outer class
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortcut);
        // A fresh engine for each row keeps the histogram at zero, so the choice depends on the
        // row's shortcut alone, and the rule is at position 0.
        NetworkEngine engine;
        engine.addRules(std::vector<BlockerRule> { withShortcut(c.shortcut) });
        // The null window has to be handled before filedUnder, because building a std::string_view
        // from a null pointer is undefined.
        if (!c.window) {
            EXPECT_EQ(engine.shortcutsLookupTable().size(), 0u);
            continue;
        }
        EXPECT_EQ(filedUnder(engine.shortcutsLookupTable(), c.window), (Positions { 0 }));
    }
}

TEST(NetworkEngineAddRules, DomainsWithoutTheirStarAndRepeatedHashes)
{
    NetworkEngine engine;
    // One star at most is removed. The first rule's two domains thus share a hash and list
    // position 0 twice, "*" becomes the empty text, and "**x.org" keeps its second star.
    engine.addRules(std::vector<BlockerRule> {
        withDomains({ "example.com", "*example.com" }),
        withDomains({ "*" }),
        withDomains({ "**x.org" }),
    });
    EXPECT_EQ(filedUnder(engine.domainsLookupTable(), "example.com"), (Positions { 0, 0 }));
    EXPECT_EQ(filedUnder(engine.domainsLookupTable(), ""), (Positions { 1 }));
    EXPECT_EQ(filedUnder(engine.domainsLookupTable(), "*x.org"), (Positions { 2 }));
}

TEST(NetworkEngineAddRules, WindowsAreUserPerceivedCharacters)
{
    NetworkEngine engine;
    // The letter e and the combining accent CC 81 count as one character but two scalars. The
    // literals are split after \x81 because a hex escape takes in every hex digit that follows,
    // and a, b, c and d are hex digits.
    engine.addRules(std::vector<BlockerRule> {
        // Five characters (six scalars): one window, the whole text.
        withShortcut("e\xCC\x81" "abcd"),
        // Four characters: too short.
        withShortcut("e\xCC\x81" "abc"),
        // Six CJK characters: two windows; the first is chosen.
        withShortcut("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE5\xBA\x83\xE5\x91\x8A\xE3\x82\xB5"),
    });
    EXPECT_EQ(filedUnder(engine.shortcutsLookupTable(), "e\xCC\x81" "abcd"), (Positions { 0 }));
    EXPECT_EQ(engine.otherRules(), (Positions { 1 }));
    EXPECT_EQ(filedUnder(engine.shortcutsLookupTable(), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE5\xBA\x83\xE5\x91\x8A"), (Positions { 2 }));

    Positions found;
    // Only the first five of rule 2's six CJK characters are in this address, yet it is found:
    // sharing the filed window is enough to be a candidate. It comes before 0 because its window
    // comes earlier in the text.
    engine.matchShortcuts("https://x.jp/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE5\xBA\x83\xE5\x91\x8A/e\xCC\x81" "abcd", found);
    EXPECT_EQ(found, (Positions { 2, 0 }));
}

TEST(NetworkEngineMatch, ShortcutWindowsOfTheAddress)
{
    NetworkEngine engine;
    engine.addRules(std::vector<BlockerRule> { withShortcut("adserver"), withShortcut("abcde") });
    struct Case {
        const char* name;
        const char* text;
        Positions found;
    };
    // Rule 0 is filed under "adser" only, so the last row returns it twice although "adserver"
    // itself is not in the text. Results follow the windows from left to right and keep repeats.
    const std::vector<Case> cases = {
        { "exactly one window", "abcde", { 1 } },
        { "shorter than a window", "abcd", {} },
        { "window inside the text", "https://x.com/adserver.js", { 0 } },
        { "windows keep their case", "https://x.com/AdServer.js", {} },
        { "a window twice adds its list twice", "abcde/abcde", { 1, 1 } },
        { "in the order of the windows", "adser-abcde-adser", { 0, 1, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Positions found;
        engine.matchShortcuts(c.text, found);
        EXPECT_EQ(found, c.found);
    }
}

TEST(NetworkEngineMatch, DomainSuffixesFromTheTopLevelUp)
{
    NetworkEngine engine;
    // The rules run from the longest suffix to the shortest, so a shortest-first walk must return
    // descending positions and cannot be mistaken for filing order. "b.example" is there to be
    // missed: in "b.example.org" it does not reach the end of the host.
    engine.addRules(std::vector<BlockerRule> {
        withDomains({ "a.b.example.com" }),
        withDomains({ "b.example.com" }),
        withDomains({ "*example.com" }),
        withDomains({ "com" }),
        withDomains({ "b.example" }),
    });
    struct Case {
        const char* name;
        const char* host;
        Positions found;
    };
    // Suffixes are cut at dots, so "badexample.com" offers "com" and the whole host but not
    // "example.com".
    const std::vector<Case> cases = {
        { "every suffix, shortest first", "a.b.example.com", { 3, 2, 1, 0 } },
        { "the host itself", "example.com", { 3, 2 } },
        { "not a suffix of the host", "badexample.com", { 3 } },
        { "empty host", "", {} },
        { "empty pieces take no part", ".a..b.example.com.", { 3, 2, 1, 0 } },
        { "inner suffixes are not probed", "b.example.org", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Positions found;
        engine.matchDomains(c.host, found);
        EXPECT_EQ(found, c.found);
    }
}

TEST(NetworkEngineMatch, RulesInOrderShortcutsDomainsOthers)
{
    NetworkEngine engine;
    // The rules are given in the reverse of the lookup order, so { 2, 1, 0 } can come only from
    // the order of the three steps, not from sorting by position.
    engine.addRules(std::vector<BlockerRule> {
        { .urlFilter = ".*", .type = "script" },
        withDomains({ "example.com" }),
        withShortcut("banner"),
    });
    EXPECT_EQ(engine.matchRules(*Url::parse("https://example.com/banner")), (Positions { 2, 1, 0 }));
    // This address has no host, so the domain step adds nothing, while the shortcut step still
    // works on the absolute string.
    EXPECT_EQ(engine.matchRules(*Url::parse("about:banner")), (Positions { 2, 0 }));
    EXPECT_EQ(engine.matchRules(*Url::parse("https://other.org/")), (Positions { 0 }));
}

TEST(NetworkEngineLookup, EveryWindowOfAnyLengthIsProbed)
{
    // Each window of the address filed under its own hash, for several
    // window lengths: the lookup must reach them all, in order.
    const std::string address = "https://Ads.example.org/x?y=1&z=%20";
    // The address has 35 characters, so the longest length leaves exactly one window and the
    // shortest gives one for each character. It is plain ASCII, so the byte offsets used by substr
    // are also character offsets.
    for (std::size_t length : { 1u, 2u, 5u, 9u, 35u }) {
        SCOPED_TRACE(length);
        std::string tables;
        std::map<std::uint32_t, std::uint32_t> lastStart; // a repeated window keeps its last list
        for (std::size_t start = 0; start + length <= address.size(); ++start) {
            const std::uint32_t hash = NetworkEngine::lookupHash(address.substr(start, length));
            tables += (start ? "," : "") + std::to_string(hash) + ",[" + std::to_string(start) + "]";
            // With length 1, the letter t occurs at 1 and 2, and the later start overwrites the
            // earlier. Both windows therefore expect list 2, which matches fromStored keeping the
            // last value of a repeated key.
            lastStart[hash] = static_cast<std::uint32_t>(start);
        }
        Positions expected;
        for (std::size_t start = 0; start + length <= address.size(); ++start)
            expected.push_back(lastStart[NetworkEngine::lookupHash(address.substr(start, length))]);
        // Stored tables are used because addRules would file a rule under just one window. The
        // address length serves as the rule count, since each start is below it and so passes the
        // position check.
        auto engine = NetworkEngine::fromStored(R"({"shortcutLength":)" + std::to_string(length) + R"(,"domainsLookupTable":[],"shortcutsLookupTable":[)" + tables
                + R"(],"shortcutsHistogram":[],"otherRules":[]})",
            address.size(), "index");
        ASSERT_TRUE(engine.has_value()) << engine.error().message;
        Positions found;
        engine->matchShortcuts(address, found);
        EXPECT_EQ(found, expected);
    }
}

TEST(NetworkEngineIndex, LargeTablesKeepFilingOrder)
{
    // Enough filings that the tables are sorted by counting passes rather
    // than by comparison; each list must still hold its positions in filing
    // order, and a second call adds after them.
    std::vector<BlockerRule> rules;
    // Each rule is filed twice, making 3000 filings over only eight keys: d0.com to d6.com, and
    // all.org. Long runs of equal keys are what would expose a sort that is not stable.
    for (int i = 0; i < 1500; ++i)
        rules.push_back(withDomains({ "d" + std::to_string(i % 7) + ".com", "all.org" }));
    NetworkEngine engine;
    engine.addRules(rules);
    // Positions restart at 0 for each call, so these three rules are filed as 0, 1 and 2 again,
    // behind the 1500 already listed.
    engine.addRules(std::vector<BlockerRule>(rules.begin(), rules.begin() + 3));
    for (int d = 0; d < 7; ++d) {
        SCOPED_TRACE(d);
        Positions expected;
        for (std::uint32_t i = static_cast<std::uint32_t>(d); i < 1500; i += 7)
            expected.push_back(i);
        // Rules 0 to 2 carry d0.com to d2.com, so only those lists gain an entry from the second
        // call.
        if (d < 3)
            expected.push_back(static_cast<std::uint32_t>(d));
        EXPECT_EQ(filedUnder(engine.domainsLookupTable(), "d" + std::to_string(d) + ".com"), expected);
    }
    Positions all(1500);
    std::iota(all.begin(), all.end(), 0u);
    all.insert(all.end(), { 0, 1, 2 });
    EXPECT_EQ(filedUnder(engine.domainsLookupTable(), "all.org"), all);
    EXPECT_EQ(engine.domainsLookupTable().size(), 8u);
}

TEST(NetworkEngineStoredForm, EmptyEngine)
{
    EXPECT_EQ(stored(NetworkEngine()),
        R"({"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[]})");
}

TEST(NetworkEngineStoredForm, MapsAlternateKeysAndValuesInKeyOrder)
{
    NetworkEngine engine;
    // The second rule raises the count of "serve" to 1, and the fourth still takes "adser", the
    // first of its unused windows. The two example.com spellings share one key, hence [0,4]. Keys
    // are written in unsigned order: 3653638078 would be negative as a signed 32-bit number.
    engine.addRules(std::vector<BlockerRule> {
        withDomains({ "sub.example.org", "*example.com" }), // 588170431, 3653638078
        withShortcut("serve"),                              // 274290922
        withShortcut("adserver"),                           // adser 252908948
        { .urlFilter = ".*", .type = "script" },
        withDomains({ "example.com" }),
    });
    const std::string expected = R"({"shortcutLength":5,)"
                                 R"("domainsLookupTable":[588170431,[0],3653638078,[0,4]],)"
                                 R"("shortcutsLookupTable":[252908948,[2],274290922,[1]],)"
                                 R"("shortcutsHistogram":[252908948,1,274290922,1],)"
                                 R"("otherRules":[3]})";
    EXPECT_EQ(stored(engine), expected);

    auto restored = NetworkEngine::fromStored(expected, 5, "index");
    ASSERT_TRUE(restored.has_value()) << restored.error().message;
    // Compares the whole state, histogram included, so rules added to a restored engine would
    // spread over windows as they would in the first one.
    EXPECT_EQ(*restored, engine);
    EXPECT_EQ(stored(*restored), expected);
}

TEST(NetworkEngineStoredForm, ReadsTablesAsStored)
{
    // Not what addRules would build: a restored index is used as it stands.
    auto restored = NetworkEngine::fromStored(
        R"({"shortcutLength":3,"domainsLookupTable":[0,[1],0,[2]],"shortcutsLookupTable":[],)"
        R"("shortcutsHistogram":[7,-4],"otherRules":[2,2,0]})",
        3, "index");
    ASSERT_TRUE(restored.has_value()) << restored.error().message;
    EXPECT_EQ(restored->shortcutLength(), 3);
    EXPECT_EQ(filedUnder(restored->domainsLookupTable(), ""), (Positions { 2 })); // a repeated key keeps its last value
    EXPECT_EQ(*restored->shortcutsHistogram().find(7), -4);
    EXPECT_EQ(restored->otherRules(), (Positions { 2, 2, 0 }));
}

TEST(NetworkEngineStoredForm, RepeatedKeysInAnyOrderKeepTheirLastList)
{
    // The keys are neither sorted nor unique: 5 and 9 each come twice with another key between, so
    // a reader that compared only neighbours would miss the repeats. Later lists replace earlier
    // ones rather than joining them.
    auto restored = NetworkEngine::fromStored(R"({"shortcutLength":5,"domainsLookupTable":[5,[0],9,[1],3,[2],9,[0,2],5,[1]],)"
                                              R"("shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[]})",
        3, "index");
    ASSERT_TRUE(restored.has_value()) << restored.error().message;
    const auto& table = restored->domainsLookupTable();
    EXPECT_EQ(table.size(), 3u);
    // Looks up the raw key, because filedUnder would hash a text and these small keys were not
    // made from one.
    auto listUnder = [&](std::uint32_t key) {
        auto positions = table.find(key);
        return positions ? std::optional(Positions(positions->begin(), positions->end())) : std::nullopt;
    };
    EXPECT_EQ(listUnder(5), (Positions { 1 }));
    EXPECT_EQ(listUnder(9), (Positions { 0, 2 }));
    EXPECT_EQ(listUnder(3), (Positions { 2 }));
    EXPECT_EQ(listUnder(4), std::nullopt);
}

TEST(NetworkEngineStoredForm, RefusesMalformedTables)
{
    struct Case {
        const char* name;
        const char* message;
        std::string json;
    };
    const char* tail = R"("shortcutsHistogram":[],"otherRules":[]})";
    auto withTables = [&](std::string domains, std::string shortcuts) {
        return R"({"shortcutLength":5,"domainsLookupTable":)" + domains + R"(,"shortcutsLookupTable":)" + shortcuts + "," + tail;
    };
    // A message names the place by the path given to fromStored, the member, and the index in the
    // flat array, where keys are at even indexes and values at odd ones. "[1,[0,2]]" thus fails at
    // [1][1]. The key 4294967296 is 2 to the power 32, one more than the largest allowed.
    const std::vector<Case> cases = {
        { "not an object", "index: expected an object, found an array", "[]" },
        { "shortcut length missing", "index.shortcutLength: missing", R"({"domainsLookupTable":[]})" },
        { "shortcut length zero", "index.shortcutLength: must be at least 1",
            R"({"shortcutLength":0,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[]})" },
        { "shortcut length fractional", "index.shortcutLength: expected an integer, found a number",
            R"({"shortcutLength":5.5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[]})" },
        { "table missing", "index.shortcutsLookupTable: missing", R"({"shortcutLength":5,"domainsLookupTable":[]})" },
        { "table an object", "index.domainsLookupTable: expected an array, found an object", withTables("{}", "[]") },
        { "key without value", "index.domainsLookupTable: a key without a value", withTables("[1,[0],2]", "[]") },
        { "negative key", "index.domainsLookupTable[0]: number out of range", withTables("[-1,[0]]", "[]") },
        { "key above 32 bits", "index.shortcutsLookupTable[2]: number out of range", withTables("[]", "[1,[0],4294967296,[0]]") },
        { "key a string", "index.domainsLookupTable[0]: expected an integer, found a string", withTables(R"(["1",[0]])", "[]") },
        { "list not an array", "index.domainsLookupTable[1]: expected an array, found a number", withTables("[1,0]", "[]") },
        { "position past the rules", "index.domainsLookupTable[1][1]: position 2 is not below the rule count 2",
            withTables("[1,[0,2]]", "[]") },
        { "negative position", "index.shortcutsLookupTable[1][0]: number out of range", withTables("[]", "[1,[-1]]") },
        { "other rule past the rules", "index.otherRules[0]: position 9 is not below the rule count 2",
            R"({"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[9]})" },
        { "histogram count a string", "index.shortcutsHistogram[1]: expected an integer, found a string",
            R"({"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[1,"2"],"otherRules":[]})" },
        { "other rules missing", "index.otherRules: missing",
            R"({"shortcutLength":5,"domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[]})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a rule count of 2, only positions 0 and 1 are valid, so position 2 tests the exact
        // limit.
        auto restored = NetworkEngine::fromStored(c.json, 2, "index");
        // Must be an ASSERT: reading error() from a result that holds a value is undefined, so the
        // test has to stop here.
        ASSERT_FALSE(restored.has_value());
        EXPECT_EQ(restored.error().message, c.message);
    }
}

} // namespace
} // namespace velmora
