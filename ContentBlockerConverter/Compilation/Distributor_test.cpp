#include "ContentBlockerConverter/Compilation/Distributor.h"

#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>
#include <utility>

namespace velmora {
namespace {

BlockerEntry entry(std::string urlFilter, std::string type = "block")
{
    BlockerEntry e;
    e.trigger.urlFilter = std::move(urlFilter);
    e.action.type = std::move(type);
    return e;
}

std::vector<BlockerEntry> entries(const std::string& prefix, int count)
{
    std::vector<BlockerEntry> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.push_back(entry(prefix + std::to_string(i)));
    return list;
}

// Every category holds one entry whose url-filter names the category.
CompilationResult oneOfEach()
{
    CompilationResult data;
    data.rulesCount = 40;
    data.errorsCount = 3;
    data.message = "summary";
    data.cssBlockingWide = { entry("cssBlockingWide") };
    data.cssBlockingGenericDomainSensitive = { entry("cssBlockingGenericDomainSensitive") };
    data.cssBlockingDomainSensitive = { entry("cssBlockingDomainSensitive") };
    data.cssBlockingGenericHideExceptions = { entry("cssBlockingGenericHideExceptions") };
    data.cssElemhide = { entry("cssElemhide") };
    data.urlBlocking = { entry("urlBlocking") };
    data.other = { entry("other") };
    data.important = { entry("important") };
    data.importantExceptions = { entry("importantExceptions") };
    data.documentExceptions = { entry("documentExceptions") };
    data.script = { entry("script") };
    data.scriptlets = { entry("scriptlets") };
    data.scriptJsInjectExceptions = { entry("scriptJsInjectExceptions") };
    data.cssInjects = { entry("cssInjects") };
    data.extendedCssBlockingWide = { entry("extendedCssBlockingWide") };
    data.extendedCssBlockingGenericDomainSensitive = { entry("extendedCssBlockingGenericDomainSensitive") };
    data.extendedCssBlockingDomainSensitive = { entry("extendedCssBlockingDomainSensitive") };
    return data;
}

std::vector<std::string> urlFilters(const std::vector<BlockerEntry>& list)
{
    std::vector<std::string> filters;
    for (const BlockerEntry& e : list)
        filters.push_back(e.trigger.urlFilter.value_or("<none>"));
    return filters;
}

std::string encode(const std::vector<BlockerEntry>& list) { return BlockerEntryEncoder().encode(list).json; }

const std::vector<std::string> kRegularOrder = {
    "cssBlockingWide",
    "cssBlockingGenericDomainSensitive",
    "cssBlockingGenericHideExceptions",
    "cssBlockingDomainSensitive",
    "cssElemhide",
    "urlBlocking",
    "other",
    "important",
    "importantExceptions",
    "documentExceptions",
};

const std::vector<std::string> kAdvancedOrder = {
    "extendedCssBlockingWide",
    "extendedCssBlockingGenericDomainSensitive",
    "cssBlockingGenericHideExceptions",
    "extendedCssBlockingDomainSensitive",
    "cssElemhide",
    "script",
    "scriptlets",
    "scriptJsInjectExceptions",
    "cssInjects",
    "other",
    "importantExceptions",
    "documentExceptions",
};

TEST(Distributor, OrdersCategoriesOfBothLists)
{
    const CompilationResult data = oneOfEach();
    EXPECT_EQ(urlFilters(Distributor(0, true, std::nullopt).createEntries(data)), kRegularOrder);
    EXPECT_EQ(urlFilters(Distributor(0, true, std::nullopt).createAdvancedBlockingList(data)), kAdvancedOrder);
    EXPECT_EQ(urlFilters(Distributor(0, false, std::nullopt).createEntries(data)), kRegularOrder);
    EXPECT_TRUE(Distributor(0, false, std::nullopt).createAdvancedBlockingList(data).empty());
}

TEST(Distributor, EncodesBothListsIntoTheResult)
{
    const CompilationResult data = oneOfEach();
    std::vector<BlockerEntry> regular;
    for (const std::string& name : kRegularOrder)
        regular.push_back(entry(name));
    std::vector<BlockerEntry> advanced;
    for (const std::string& name : kAdvancedOrder)
        advanced.push_back(entry(name));

    ConversionResult result = Distributor(50000, true, std::nullopt).createConversionResult(data);
    EXPECT_EQ(result.totalConvertedCount, 22);
    EXPECT_EQ(result.convertedCount, 10);
    EXPECT_EQ(result.errorsCount, 3);
    EXPECT_FALSE(result.overLimit);
    EXPECT_EQ(result.converted, encode(regular));
    EXPECT_EQ(result.advancedBlockingConvertedCount, 12);
    EXPECT_EQ(result.advancedBlocking, encode(advanced));
    EXPECT_EQ(result.advancedBlockingText, std::nullopt);
    EXPECT_EQ(result.message, "summary");

    ConversionResult withoutAdvanced = Distributor(50000, false, std::nullopt).createConversionResult(data);
    EXPECT_EQ(withoutAdvanced.totalConvertedCount, 10);
    EXPECT_EQ(withoutAdvanced.converted, encode(regular));
    EXPECT_EQ(withoutAdvanced.advancedBlockingConvertedCount, 0);
    EXPECT_EQ(withoutAdvanced.advancedBlocking, std::nullopt);
}

struct LimitCase {
    const char* name;
    int limit;
    int wide;  // entries in cssBlockingWide
    int basic; // entries in urlBlocking
    int advanced;
    bool overLimit;
    int errors;
    int converted;
};

TEST(Distributor, EntryLimitCutsOnlyTheRegularList)
{
    const std::vector<LimitCase> cases = {
        { "one above 50000", 50000, 1, 50000, 2, true, 6, 50000 },
        { "exactly 50000", 50000, 0, 50000, 2, false, 5, 50000 },
        { "limit 0 never cuts", 0, 1, 50000, 2, false, 5, 50001 },
        { "negative limit never cuts", -1, 3, 4, 0, false, 5, 7 },
        { "cut inside the first list", 2, 3, 4, 5, true, 6, 2 },
        { "cut at a list boundary", 3, 3, 4, 5, true, 6, 3 },
        { "cut inside a later list", 5, 3, 4, 5, true, 6, 5 },
        { "limit 1 with advanced entries", 1, 0, 2, 5, true, 6, 1 },
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        CompilationResult data;
        data.errorsCount = 5;
        data.cssBlockingWide = entries("wide", c.wide);
        data.urlBlocking = entries("basic", c.basic);
        data.script = entries("script", c.advanced);

        Distributor distributor(c.limit, true, std::nullopt);
        ConversionResult result = distributor.createConversionResult(data);
        EXPECT_EQ(result.overLimit, c.overLimit);
        EXPECT_EQ(result.errorsCount, c.errors);
        EXPECT_EQ(result.totalConvertedCount, c.wide + c.basic + c.advanced);
        EXPECT_EQ(result.convertedCount, c.converted);
        std::vector<BlockerEntry> regular = distributor.createEntries(data);
        regular.resize(c.converted);
        EXPECT_EQ(result.converted, encode(regular));
        EXPECT_EQ(result.advancedBlockingConvertedCount, c.advanced);
        if (c.advanced > 0) {
            EXPECT_EQ(result.advancedBlocking, encode(data.script));
        } else {
            EXPECT_EQ(result.advancedBlocking, std::nullopt);
        }
    }
}

TEST(Distributor, ByteLimitCutsEachListIndependently)
{
    CompilationResult data;
    data.urlBlocking = { entry("a"), entry("b") };
    data.script = { entry("long-script-entry", "script") };
    data.documentExceptions = { entry(".*", "ignore-previous-rules") };
    const std::string a = R"({"trigger":{"url-filter":"a"},"action":{"type":"block"}})";
    const std::string script = R"({"trigger":{"url-filter":"long-script-entry"},"action":{"type":"script"}})";
    const std::string document = R"({"trigger":{"url-filter":".*"},"action":{"type":"ignore-previous-rules"}})";

    {
        SCOPED_TRACE("room for one regular entry; the advanced list gets its first entry too");
        const auto limit = static_cast<std::int64_t>(script.size() + 2);
        ConversionResult result = Distributor(50000, true, limit).createConversionResult(data);
        EXPECT_EQ(result.converted, "[" + a + "]");
        EXPECT_EQ(result.convertedCount, 1);
        EXPECT_EQ(result.advancedBlocking, "[" + script + "]");
        EXPECT_EQ(result.advancedBlockingConvertedCount, 1);
        EXPECT_EQ(result.totalConvertedCount, 5);
        EXPECT_FALSE(result.overLimit);
    }
    {
        SCOPED_TRACE("room for the regular entries only: the advanced list becomes the placeholder");
        const auto limit = static_cast<std::int64_t>(a.size() + 2);
        ConversionResult result = Distributor(50000, true, limit).createConversionResult(data);
        EXPECT_EQ(result.converted, "[" + a + "]");
        EXPECT_EQ(result.convertedCount, 1);
        EXPECT_EQ(result.advancedBlocking, std::string(emptyResultPlaceholder));
        EXPECT_EQ(result.advancedBlockingConvertedCount, 0);
    }
    {
        SCOPED_TRACE("smaller than any first entry plus two");
        const auto limit = static_cast<std::int64_t>(a.size() + 1);
        ConversionResult result = Distributor(50000, true, limit).createConversionResult(data);
        EXPECT_EQ(result.converted, std::string(emptyResultPlaceholder));
        EXPECT_EQ(result.convertedCount, 0);
        EXPECT_FALSE(result.overLimit);
        EXPECT_EQ(result.errorsCount, 0);
        EXPECT_EQ(result.advancedBlocking, std::string(emptyResultPlaceholder));
        EXPECT_EQ(result.advancedBlockingConvertedCount, 0);
        EXPECT_EQ(result.totalConvertedCount, 5);
    }
    {
        SCOPED_TRACE("limit 0");
        ConversionResult result = Distributor(50000, true, 0).createConversionResult(data);
        EXPECT_EQ(result.converted, std::string(emptyResultPlaceholder));
        EXPECT_EQ(result.convertedCount, 0);
        EXPECT_EQ(result.advancedBlocking, std::string(emptyResultPlaceholder));
    }
    {
        SCOPED_TRACE("entry limit and byte limit together: the byte limit counts only kept entries");
        const auto limit = static_cast<std::int64_t>(2 * a.size() + 3 + document.size() + 1);
        ConversionResult result = Distributor(2, false, limit).createConversionResult(data);
        EXPECT_TRUE(result.overLimit);
        EXPECT_EQ(result.convertedCount, 2);
        EXPECT_EQ(result.converted, "[" + a + "," + R"({"trigger":{"url-filter":"b"},"action":{"type":"block"}})" + "]");
    }
}

TEST(Distributor, StreamedCompilationGivesTheSameResult)
{
    // Every category with three entries; the streamed form holds the lists
    // no later pass changes as written JSON, "other" split in two.
    CompilationResult data;
    data.errorsCount = 2;
    data.message = "summary";
    int category = 0;
    for (auto* list : { &data.cssBlockingWide, &data.cssBlockingGenericDomainSensitive, &data.cssBlockingDomainSensitive,
             &data.cssBlockingGenericHideExceptions, &data.cssElemhide, &data.urlBlocking, &data.other, &data.important,
             &data.importantExceptions, &data.documentExceptions, &data.script, &data.scriptlets, &data.scriptJsInjectExceptions,
             &data.cssInjects, &data.extendedCssBlockingWide, &data.extendedCssBlockingGenericDomainSensitive,
             &data.extendedCssBlockingDomainSensitive })
        *list = entries("category" + std::to_string(category++) + "-\"quoted\"-", 3);

    StreamedCompilation streamed;
    streamed.lists = data;
    auto write = [](std::vector<BlockerEntry>& from, EncodedEntries& to) {
        for (const BlockerEntry& e : from)
            to.append(e);
        from.clear();
    };
    write(streamed.lists.cssBlockingGenericHideExceptions, streamed.cssBlockingGenericHideExceptions);
    write(streamed.lists.cssElemhide, streamed.cssElemhide);
    write(streamed.lists.urlBlocking, streamed.urlBlocking);
    std::vector<BlockerEntry> firstOther(streamed.lists.other.begin(), streamed.lists.other.begin() + 1);
    write(firstOther, streamed.cosmeticOther);
    streamed.lists.other.erase(streamed.lists.other.begin());
    write(streamed.lists.other, streamed.other);
    write(streamed.lists.important, streamed.important);
    write(streamed.lists.importantExceptions, streamed.importantExceptions);
    write(streamed.lists.documentExceptions, streamed.documentExceptions);
    write(streamed.lists.scriptJsInjectExceptions, streamed.scriptJsInjectExceptions);

    const std::string one = R"({"trigger":{"url-filter":"x"},"action":{"type":"block"}})";
    struct Case {
        const char* name;
        int limit;
        std::optional<std::int64_t> maxBytes;
    };
    const Case cases[] = {
        { "no limits", 0, std::nullopt },
        { "entry limit inside a written list", 17, std::nullopt },
        { "entry limit inside an entry list", 10, std::nullopt },
        { "byte limit inside a written list", 0, static_cast<std::int64_t>(19 * one.size()) },
        { "byte limit inside an entry list", 0, static_cast<std::int64_t>(11 * one.size()) },
        { "both limits", 16, static_cast<std::int64_t>(25 * one.size()) },
        { "byte limit below any entry", 0, 10 },
    };
    for (const Case& c : cases) {
        for (bool advanced : { false, true }) {
            SCOPED_TRACE(testing::Message() << c.name << (advanced ? ", advanced" : ""));
            Distributor distributor(c.limit, advanced, c.maxBytes);
            ConversionResult expected = distributor.createConversionResult(data);
            EXPECT_EQ(distributor.createConversionResult(streamed), expected);
            // Taking the blocking entries' text over as the output.
            EXPECT_EQ(distributor.createConversionResult(StreamedCompilation(streamed)), expected);
        }
    }
}

// The streamed form of `data`: the lists no later pass changes written as
// JSON, as a streaming compilation leaves them.
StreamedCompilation streamedForm(const CompilationResult& data)
{
    StreamedCompilation streamed;
    streamed.lists = data;
    auto write = [](std::vector<BlockerEntry>& from, EncodedEntries& to) {
        for (const BlockerEntry& e : from)
            to.append(e);
        from.clear();
    };
    write(streamed.lists.cssBlockingGenericHideExceptions, streamed.cssBlockingGenericHideExceptions);
    write(streamed.lists.cssElemhide, streamed.cssElemhide);
    write(streamed.lists.urlBlocking, streamed.urlBlocking);
    write(streamed.lists.other, streamed.other);
    write(streamed.lists.important, streamed.important);
    write(streamed.lists.importantExceptions, streamed.importantExceptions);
    write(streamed.lists.documentExceptions, streamed.documentExceptions);
    write(streamed.lists.scriptJsInjectExceptions, streamed.scriptJsInjectExceptions);
    return streamed;
}

TEST(Distributor, EntryLimitHoldsWhereverTheCutFalls)
{
    // The cut is tried at every position: inside, before and after each
    // category, in particular right after the blocking or important entries,
    // whose text becomes the output itself.
    struct Case {
        const char* name;
        std::vector<std::pair<std::vector<BlockerEntry> CompilationResult::*, int>> lists;
    };
    const Case cases[] = {
        { "blocking entries, then exceptions", { { &CompilationResult::urlBlocking, 4 }, { &CompilationResult::other, 3 } } },
        { "blocking entries, then one document exception",
            { { &CompilationResult::urlBlocking, 4 }, { &CompilationResult::documentExceptions, 1 } } },
        { "important entries and an important exception",
            { { &CompilationResult::important, 3 }, { &CompilationResult::importantExceptions, 2 } } },
        { "every regular category",
            { { &CompilationResult::cssBlockingWide, 2 }, { &CompilationResult::cssBlockingGenericDomainSensitive, 1 },
                { &CompilationResult::cssBlockingGenericHideExceptions, 2 }, { &CompilationResult::cssBlockingDomainSensitive, 1 },
                { &CompilationResult::cssElemhide, 2 }, { &CompilationResult::urlBlocking, 3 }, { &CompilationResult::other, 2 },
                { &CompilationResult::important, 3 }, { &CompilationResult::importantExceptions, 1 },
                { &CompilationResult::documentExceptions, 2 } } },
    };
    for (const Case& c : cases) {
        CompilationResult data;
        data.errorsCount = 1;
        int total = 0;
        for (const auto& [list, count] : c.lists) {
            data.*list = entries("e" + std::to_string(total) + "-", count);
            total += count;
        }
        const StreamedCompilation streamed = streamedForm(data);
        for (int limit = 1; limit <= total + 1; ++limit) {
            SCOPED_TRACE(testing::Message() << c.name << ", limit " << limit);
            Distributor distributor(limit, false, std::nullopt);
            const int kept = std::min(limit, total);
            std::vector<BlockerEntry> expectedEntries = distributor.createEntries(data);
            expectedEntries.resize(kept);
            const std::string expectedText = encode(expectedEntries);
            const ConversionResult results[] = {
                distributor.createConversionResult(data),
                distributor.createConversionResult(streamed),
                distributor.createConversionResult(StreamedCompilation(streamed)),
            };
            for (const ConversionResult& result : results) {
                EXPECT_EQ(result.convertedCount, kept);
                EXPECT_EQ(nlohmann::json::parse(result.converted).size(), static_cast<std::size_t>(kept));
                EXPECT_EQ(result.converted, expectedText);
                EXPECT_EQ(result.overLimit, total > limit);
                EXPECT_EQ(result.errorsCount, total > limit ? 2 : 1);
                EXPECT_EQ(result.totalConvertedCount, total);
            }
        }
    }
}

TEST(Distributor, PlaceholderStandsInForEmptyOutput)
{
    struct Case {
        const char* name;
        CompilationResult data;
        bool advancedEnabled;
        std::optional<std::string> advancedBlocking;
        std::string converted;
    };
    const std::string document = R"({"trigger":{"url-filter":".*","if-domain":["*a.com"]},"action":{"type":"ignore-previous-rules"}})";
    BlockerEntry documentException = entry(".*", "ignore-previous-rules");
    documentException.trigger.ifDomain = std::vector<std::string> { "*a.com" };

    CompilationResult empty;
    empty.message = "m";
    CompilationResult regularOnly;
    regularOnly.urlBlocking = { entry("a") };
    CompilationResult advancedOnly;
    advancedOnly.scriptlets = { entry(".*", "scriptlet") };
    CompilationResult documentOnly;
    documentOnly.documentExceptions = { documentException };

    const std::string placeholder(emptyResultPlaceholder);
    const std::vector<Case> cases = {
        { "nothing at all", empty, true, std::nullopt, placeholder },
        { "advanced enabled without advanced entries: absent, not the placeholder", regularOnly, true, std::nullopt,
            encode(regularOnly.urlBlocking) },
        { "only advanced entries", advancedOnly, true, encode(advancedOnly.scriptlets), placeholder },
        { "only advanced entries, advanced disabled", advancedOnly, false, std::nullopt, placeholder },
        { "one document exception goes to both lists", documentOnly, true, "[" + document + "]", "[" + document + "]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversionResult result = Distributor(50000, c.advancedEnabled, std::nullopt).createConversionResult(c.data);
        EXPECT_EQ(result.converted, c.converted);
        EXPECT_EQ(result.convertedCount, c.converted == placeholder ? 0 : 1);
        EXPECT_EQ(result.advancedBlocking, c.advancedBlocking);
        EXPECT_EQ(result.advancedBlockingConvertedCount, c.advancedBlocking ? 1 : 0);
        EXPECT_EQ(result.message, c.data.message);
    }
}

TEST(Distributor, PlaceholderIsAnIgnoreEntryForOneUnmatchableDomain)
{
    const std::string placeholder(emptyResultPlaceholder);
    EXPECT_TRUE(placeholder.starts_with(R"([{"trigger": {"url-filter": ".*","if-domain": [")"));
    EXPECT_TRUE(placeholder.ends_with(R"("]},"action":{"type": "ignore-previous-rules"}}])"));
    EXPECT_EQ(placeholder.find('\n'), std::string::npos);

    nlohmann::json parsed = nlohmann::json::parse(placeholder);
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(parsed.size(), 1u);
    ASSERT_EQ(parsed[0]["trigger"]["if-domain"].size(), 1u);
    EXPECT_TRUE(parsed[0]["trigger"]["if-domain"][0].get<std::string>().ends_with(".invalid"));
}

} // namespace
} // namespace velmora
