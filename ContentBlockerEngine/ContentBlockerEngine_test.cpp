/*
 * Tests the engine through its public functions: the exact answer text, the cache behind it, load
 * errors and the stored form. Most tests share one set of four rules, three tied to example.com
 * and one to ads.example.net, so an address decides which lists are filled. The cache tests use
 * the engine's two counters to tell a hit from a computed answer. The stored-form tests run
 * restore() and decode() side by side, because they accept the same layout but treat the version
 * and the reading order differently.
 */
#include "ContentBlockerEngine/ContentBlockerEngine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace velmora {
namespace {

// The exact text when no rule applies: the four keys are still written, each with an empty list,
// in alphabetical order.
constexpr std::string_view kEmptyAnswer = "{\n"
                                          "  \"cssExtended\": [],\n"
                                          "  \"cssInject\": [],\n"
                                          "  \"scriptlets\": [],\n"
                                          "  \"scripts\": []\n"
                                          "}";

// Positions matter to the stored-form tests: rules 0 to 2 share one domain condition, and rule 3
// has no domain and is selected by its url-filter alone. The raw string keeps the backslashes, so
// they are JSON escapes that the loader decodes.
constexpr std::string_view kRules = R"j([
    {"trigger":{"url-filter":".*","if-domain":["*example.com"]},"action":{"type":"scriptlet","scriptlet":"log","scriptletParam":"{\"name\":\"log\",\"args\":[\"a\"]}"}},
    {"trigger":{"url-filter":".*","if-domain":["*example.com"]},"action":{"type":"css-inject","css":"#ad { display: none }"}},
    {"trigger":{"url-filter":".*","if-domain":["*example.com"]},"action":{"type":"css-extended","css":"div:has(> .ad)"}},
    {"trigger":{"url-filter":"||ads.example.net^"},"action":{"type":"script","script":"alert(\"x\")\n"}}
])j";

// The failure message is evaluated only when the expectation fails, so error() is not called on an
// engine that loaded. Callers must pass rules that load, since the result is dereferenced either
// way.
ContentBlockerEngine created(std::string_view json, std::size_t capacity = AnswerCache::defaultCapacity)
{
    auto engine = ContentBlockerEngine::create(json, capacity);
    EXPECT_TRUE(engine.has_value()) << describe(engine.error());
    return std::move(*engine);
}

// Precondition: the text must parse as an address, because the optional result is dereferenced
// without a check.
Url url(std::string_view text)
{
    return *Url::parse(text);
}

TEST(ContentBlockerEngineData, EmptyRulesAnswerFourEmptyLists)
{
    ContentBlockerEngine engine = created("[]");
    EXPECT_EQ(engine.version(), "1");
    EXPECT_EQ(engine.getData(url("https://example.com/")), kEmptyAnswer);
    EXPECT_EQ(engine.getData(url("about:blank")), kEmptyAnswer);
}

TEST(ContentBlockerEngineData, AnswerIsPrettySortedJson)
{
    ContentBlockerEngine engine = created(kRules);
    // The www host is covered by the *example.com condition, so rules 0 to 2 fill one list each.
    // The scriptlet parameter is itself JSON text carried as a string, which is why its quotes
    // come out escaped once more.
    EXPECT_EQ(engine.getData(url("https://www.example.com/page")), "{\n"
                                                                   "  \"cssExtended\": [\n"
                                                                   "    \"div:has(> .ad)\"\n"
                                                                   "  ],\n"
                                                                   "  \"cssInject\": [\n"
                                                                   "    \"#ad { display: none }\"\n"
                                                                   "  ],\n"
                                                                   "  \"scriptlets\": [\n"
                                                                   "    \"{\\\"name\\\":\\\"log\\\",\\\"args\\\":[\\\"a\\\"]}\"\n"
                                                                   "  ],\n"
                                                                   "  \"scripts\": []\n"
                                                                   "}");
    // Only rule 3 applies here. Its script was decoded to real quotes and a real line break on
    // loading, and the answer has to escape both again.
    EXPECT_EQ(engine.getData(url("https://ads.example.net/x.js")), "{\n"
                                                                   "  \"cssExtended\": [],\n"
                                                                   "  \"cssInject\": [],\n"
                                                                   "  \"scriptlets\": [],\n"
                                                                   "  \"scripts\": [\n"
                                                                   "    \"alert(\\\"x\\\")\\n\"\n"
                                                                   "  ]\n"
                                                                   "}");
    // The answer is JSON that reads back to the same lists.
    auto answer = nlohmann::json::parse(engine.getData(url("https://www.example.com/page")));
    // Parsing removes one level of escaping, which leaves the scriptlet parameter exactly as the
    // rule gave it.
    EXPECT_EQ(answer["scriptlets"][0], R"({"name":"log","args":["a"]})");
}

TEST(ContentBlockerEngineData, RepeatedLookupComesFromTheCache)
{
    ContentBlockerEngine engine = created(kRules);
    std::string first = engine.getData(url("https://example.com/a"));
    EXPECT_EQ(engine.computedAnswerCount(), 1u);
    // An equal text alone would not prove a hit, as computing again gives the same answer; the
    // unchanged count on the next line does.
    EXPECT_EQ(engine.getData(url("https://example.com/a")), first);
    EXPECT_EQ(engine.computedAnswerCount(), 1u);
    EXPECT_EQ(engine.cachedAnswerCount(), 1u);

    // Keyed by the full absolute address: a different query is another key.
    EXPECT_EQ(engine.getData(url("https://example.com/a?b")), first);
    // A fragment also makes a new key, so /a, /a?b and /a#c add up to three computed answers
    // although their texts are equal.
    EXPECT_EQ(engine.getData(url("https://example.com/a#c")), first);
    EXPECT_EQ(engine.computedAnswerCount(), 3u);
}

TEST(ContentBlockerEngineData, CacheIsBounded)
{
    // With room for one answer, each new address pushes out the one before it, so four distinct
    // addresses give four computations and one entry.
    ContentBlockerEngine engine = created(kRules, 1);
    for (const char* address : { "https://a.com/", "https://b.com/", "https://c.com/", "https://d.com/" })
        engine.getData(url(address));
    EXPECT_EQ(engine.cachedAnswerCount(), 1u);
    EXPECT_EQ(engine.computedAnswerCount(), 4u);
    // The most recent answer is still there; the oldest is computed again.
    engine.getData(url("https://d.com/"));
    // Still 4, so d.com was a hit. Asking for a.com afterwards must miss and raises the count to
    // 5.
    EXPECT_EQ(engine.computedAnswerCount(), 4u);
    engine.getData(url("https://a.com/"));
    EXPECT_EQ(engine.computedAnswerCount(), 5u);
}

TEST(ContentBlockerEngineData, ParallelLookupsAgree)
{
    // Eight slots for 50 addresses keep entries being evicted while the threads look them up, so
    // hits, misses and insertions mix.
    ContentBlockerEngine engine = created(kRules, 8);
    std::vector<std::string> addresses;
    // Odd numbers give subdomains of example.com, even ones paths on ads.example.net. Neighbouring
    // addresses therefore have different answers, and a mixed-up entry would show.
    for (int i = 0; i < 50; ++i)
        addresses.push_back(i % 2 ? "https://s" + std::to_string(i) + ".example.com/" : "https://ads.example.net/" + std::to_string(i));
    // The expected answers come from a separate engine used by one thread, so they do not depend
    // on the shared cache under test.
    ContentBlockerEngine reference = created(kRules);
    std::vector<std::string> expected;
    for (const std::string& address : addresses)
        expected.push_back(reference.getData(url(address)));

    // Sized before the threads start and not resized afterwards. Each thread appends only to its
    // own inner vector, so collecting the results needs no lock.
    std::vector<std::vector<std::string>> answers(4);
    std::vector<std::thread> threads;
    for (auto& answer : answers)
        threads.emplace_back([&] {
            for (int round = 0; round < 3; ++round)
                for (const std::string& address : addresses)
                    answer.push_back(engine.getData(url(address)));
        });
    // All threads must be joined before the vectors they fill are read below.
    for (std::thread& thread : threads)
        thread.join();
    // Each thread collected 3 rounds of 50 answers in address order, so entry 120 is compared with
    // expected answer 120 % 50 = 20.
    for (const auto& answer : answers)
        for (std::size_t i = 0; i < answer.size(); ++i)
            EXPECT_EQ(answer[i], expected[i % addresses.size()]);
}

TEST(ContentBlockerEngineCreate, FailsWithTheLoadErrors)
{
    // The byte C0 never occurs in valid UTF-8. The error carries the input unchanged, bad byte
    // included.
    auto notUtf8 = ContentBlockerEngine::create("[\xC0]");
    ASSERT_FALSE(notUtf8.has_value());
    EXPECT_EQ(notUtf8.error(), EngineFailure(ContentBlockerError::invalidJson("[\xC0]")));
    EXPECT_EQ(describe(notUtf8.error()), "Invalid JSON: [\xC0]");

    // Well-formed JSON that is not a valid rule list fails differently: the message names the path
    // of the missing part, here the action of entry 0.
    auto notEntries = ContentBlockerEngine::create(R"([{"trigger":{}}])");
    ASSERT_FALSE(notEntries.has_value());
    EXPECT_EQ(describe(notEntries.error()), "[0].action: missing");
}

TEST(ContentBlockerEngineStoredForm, WritesVersionAndContainer)
{
    // Without rules the index is still written in full, with its length setting and empty tables.
    EXPECT_EQ(created("[]").serialize(),
        R"({"contentBlockerContainer":{"blockerRules":[],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[],)"
        R"("shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[]}},"version":"1"})");

    // Rule 3 has no ifDomain, so that key is left out, and its stored shortcut is the filter
    // without the leading || and the closing ^. The lookup tables are flat lists in which a number
    // is followed by the rule positions filed under it: [0,1,2] for the shared domain and [3] for
    // the shortcut. The histogram repeats the shortcut's number with a count of 1.
    const std::string expected
        = R"j({"contentBlockerContainer":{"blockerRules":[)j"
          R"j({"ifDomain":["*example.com"],"urlFilter":".*","type":"scriptlet","scriptlet":"log","scriptletParam":"{\"name\":\"log\",\"args\":[\"a\"]}"},)j"
          R"j({"ifDomain":["*example.com"],"urlFilter":".*","type":"css-inject","css":"#ad { display: none }"},)j"
          R"j({"ifDomain":["*example.com"],"urlFilter":".*","type":"css-extended","css":"div:has(> .ad)"},)j"
          R"j({"urlFilter":"||ads.example.net^","shortcut":"ads.example.net","type":"script","script":"alert(\"x\")\n"}],)j"
          R"j("networkEngine":{"shortcutLength":5,"domainsLookupTable":[3653638078,[0,1,2]],"shortcutsLookupTable":[252907120,[3]],)j"
          R"j("shortcutsHistogram":[252907120,1],"otherRules":[]}},"version":"1"})j";
    EXPECT_EQ(created(kRules).serialize(), expected);
}

TEST(ContentBlockerEngineStoredForm, RestoresWithoutLoadingAgain)
{
    ContentBlockerEngine original = created(kRules);
    const std::string stored = original.serialize();
    // Both ways of reading must give the same engine when the stored version is the current one.
    for (bool generic : { false, true }) {
        SCOPED_TRACE(generic ? "generic record decoding" : "own initializer");
        auto engine = generic ? ContentBlockerEngine::decode(stored) : ContentBlockerEngine::restore(stored);
        ASSERT_TRUE(engine.has_value()) << describe(engine.error());
        EXPECT_EQ(engine->version(), "1");
        // Writing the restored engine must reproduce the stored text byte for byte, so the rules
        // and the index tables both survive the round trip.
        EXPECT_EQ(engine->serialize(), stored);
        // Checked before the lookups below, because those fill the cache.
        EXPECT_EQ(engine->cachedAnswerCount(), 0u);
        for (const char* address : { "https://example.com/", "https://ads.example.net/a", "about:blank" })
            EXPECT_EQ(engine->getData(url(address)), original.getData(url(address))) << address;
    }
}

TEST(ContentBlockerEngineStoredForm, VersionChecks)
{
    const std::string container = R"("contentBlockerContainer":{"blockerRules":[],"networkEngine":{"shortcutLength":5,)"
                                  R"("domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[]}})";
    const std::string version2 = "{" + container + R"(,"version":"2"})";

    auto own = ContentBlockerEngine::restore(version2);
    ASSERT_FALSE(own.has_value());
    // Must hold before the std::get below, which throws when the variant holds another error type.
    ASSERT_TRUE(std::holds_alternative<EngineError>(own.error()));
    EXPECT_EQ(std::get<EngineError>(own.error()).message(), "Version expected 1, but received 2");
    EXPECT_EQ(describe(own.error()), R"(schemeError(message: "Version expected 1, but received 2"))");

    // The generic decoding keeps the stored version.
    auto generic = ContentBlockerEngine::decode(version2);
    ASSERT_TRUE(generic.has_value()) << describe(generic.error());
    EXPECT_EQ(generic->version(), "2");
    // Equal only if serialize() writes the version it was given and not currentVersion.
    EXPECT_EQ(generic->serialize(), version2);

    // The own initializer reads the version first, the generic decoding the container first.
    const std::string brokenVersion2 = R"({"contentBlockerContainer":[],"version":"2"})";
    // Both parts are bad here, so the error returned shows which one was read first.
    EXPECT_EQ(describe(ContentBlockerEngine::restore(brokenVersion2).error()), R"(schemeError(message: "Version expected 1, but received 2"))");
    EXPECT_EQ(describe(ContentBlockerEngine::decode(brokenVersion2).error()),
        "contentBlockerContainer: expected an object, found an array");
}

TEST(ContentBlockerEngineStoredForm, RefusesMalformedRecords)
{
    struct Case {
        const char* name;
        std::string stored;
        std::string ownMessage;
        std::string genericMessage;
    };
    const std::string container = R"("contentBlockerContainer":{"blockerRules":[],"networkEngine":{"shortcutLength":5,)"
                                  R"("domainsLookupTable":[],"shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[]}})";
    // Each record has a single fault, so both functions report the same message whatever their
    // reading order. A numeric 1 is not accepted for the string "1". In the last case the list of
    // positions is element 1 of the flat table, hence the path [1][0], and position 0 is already
    // out of range because there are no rules.
    const std::vector<Case> cases = {
        { "not an object", "[]", "expected an object, found an array", "expected an object, found an array" },
        { "version missing", "{" + container + "}", "version: missing", "version: missing" },
        { "version a number", "{" + container + R"(,"version":1})", "version: expected a string, found a number",
            "version: expected a string, found a number" },
        { "container missing", R"({"version":"1"})", "contentBlockerContainer: missing", "contentBlockerContainer: missing" },
        { "index position past the rules",
            R"({"contentBlockerContainer":{"blockerRules":[],"networkEngine":{"shortcutLength":5,"domainsLookupTable":[5,[0]],)"
            R"("shortcutsLookupTable":[],"shortcutsHistogram":[],"otherRules":[]}},"version":"1"})",
            "contentBlockerContainer.networkEngine.domainsLookupTable[1][0]: position 0 is not below the rule count 0",
            "contentBlockerContainer.networkEngine.domainsLookupTable[1][0]: position 0 is not below the rule count 0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The assertion stops the test before error() is called on a result that holds an engine,
        // which would be undefined behaviour.
        auto own = ContentBlockerEngine::restore(c.stored);
        ASSERT_FALSE(own.has_value());
        EXPECT_EQ(describe(own.error()), c.ownMessage);
        auto generic = ContentBlockerEngine::decode(c.stored);
        ASSERT_FALSE(generic.has_value());
        EXPECT_EQ(describe(generic.error()), c.genericMessage);
    }

    // Text that ends too early is a syntax failure and arrives as the reader's own error type, not
    // as a message about a missing or mistyped field.
    auto notJson = ContentBlockerEngine::restore("{");
    ASSERT_FALSE(notJson.has_value());
    EXPECT_TRUE(std::holds_alternative<JsonReaderError>(notJson.error()));
}

} // namespace
} // namespace velmora
