/*
 * Checks the order of both outputs, the entry and byte limits, and the placeholder, on small
 * compilations built by hand. Expected texts mostly come from encoding a plain list of entries in
 * one go, which the distributor's joined segments must match byte for byte. The same data is fed
 * in two forms, all entries or partly written JSON, because the result must not depend on which
 * categories were already written. Most tests go through streamedForm(), and two compare it
 * directly with entriesForm().
 */
#include "ContentBlockerConverter/Compilation/Distributor.h"

#include "ContentBlockerConverter/Compilation/CompilationTestSupport.h"
#include "ContentBlockerConverter/Entries/BlockerEntryEncoder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>
#include <utility>

namespace velmora {
namespace {

// Sets only the url-filter and the action type, which keeps the encoded text short enough to spell
// out in the byte limit test.
BlockerEntry entry(std::string urlFilter, EntryActionType type = EntryActionType::block)
{
    BlockerEntry e;
    e.trigger.urlFilter = std::move(urlFilter);
    e.action.type = type;
    return e;
}

// The number at the end makes each url-filter in the list unique: prefix "wide" and count 3 give
// wide0, wide1 and wide2, so a dropped or swapped entry shows up in the text.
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
    // The category name serves as the url-filter, so the order of the categories can be read
    // straight from the output JSON.
    for (const EntryCategoryInfo& info : entryCategories)
        data.entries[info.category] = { entry(std::string(info.name)) };
    return data;
}

// The url-filters of the entries of an output's JSON, in order.
std::vector<std::string> urlFilters(const std::string& json)
{
    std::vector<std::string> filters;
    for (const nlohmann::json& e : nlohmann::json::parse(json))
        filters.push_back(e["trigger"].value("url-filter", "<none>"));
    return filters;
}

// Encodes the whole list in one call with a default encoder, giving the reference text that is
// free of segments and limits.
std::string encode(const std::vector<BlockerEntry>& list) { return BlockerEntryEncoder().encode(list).json; }

// The streamed form of `data`, as a compilation leaves it: the categories
// final when filed, the domain-sensitive element hiding and the scriptlets
// written as JSON (the first `cosmeticOther` entries of "other" in
// cosmeticOther), the others held as entries.
StreamedCompilation streamedForm(const CompilationResult& data, std::size_t cosmeticOther = 0)
{
    using enum EntryCategory;
    StreamedCompilation streamed;
    // A full copy, so emptying lists below leaves the caller's data alone. It also brings along
    // the error count and the message, which writeRegular() reads from `lists`.
    streamed.lists = data;
    for (const EntryCategoryInfo& info : entryCategories) {
        const bool written = info.filing == Filing::finalWhenFiled || info.category == cssBlockingGenericDomainSensitive
            || info.category == cssBlockingDomainSensitive || info.category == scriptlets;
        if (!written)
            continue;
        std::vector<BlockerEntry>& from = streamed.lists.entries[info.category];
        for (std::size_t i = 0; i < from.size(); ++i) {
            // With three entries in "other" and a `cosmeticOther` of 1, entry 0 goes to the
            // cosmetic part and entries 1 and 2 to the written text. The distributor reads the
            // parts in that same order, so the sequence is kept.
            const bool cosmetic = info.category == EntryCategory::other && i < cosmeticOther;
            (cosmetic ? streamed.cosmeticOther : streamed.written[info.category]).append(from[i]);
        }
        // A category's entries and its written text are both output, so entries left here would
        // appear twice.
        from.clear();
    }
    return streamed;
}

// `data` with every category held as entries, none written.
StreamedCompilation entriesForm(const CompilationResult& data)
{
    StreamedCompilation streamed;
    // The written texts stay empty and add segments of size 0, so all output comes from the entry
    // lists.
    streamed.lists = data;
    return streamed;
}

// The result for `data` in the form a streaming compilation leaves it,
// made as the conversion entry makes it.
ConversionResult distribute(const Distributor& distributor, const CompilationResult& data)
{
    return testing::distribute(distributor, streamedForm(data));
}

// The regular output's entries of `data`, in output order.
std::vector<BlockerEntry> regularEntries(const CompilationResult& data)
{
    std::vector<BlockerEntry> entries;
    // Takes the order from the same table as the distributor, so comparisons with this list check
    // the cut and the text but not the order itself. The literal name lists below do that.
    for (EntryCategory category : categoriesOf<Output::regular>)
        entries.insert(entries.end(), data.entries[category].begin(), data.entries[category].end());
    return entries;
}

// Spelled out by hand and not derived from categoriesOf, so that a change of the category order
// makes the tests fail.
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

// Five of these names are also in the regular order. Those categories go to both outputs, and
// their entries are counted once for each.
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
    // Both forms must give the same order, whether a category arrives as entries or as written
    // text.
    for (const StreamedCompilation& form : { streamedForm(data), entriesForm(data) }) {
        const ConversionResult withAdvanced = testing::distribute(Distributor(0, true, std::nullopt), form);
        EXPECT_EQ(urlFilters(withAdvanced.converted), kRegularOrder);
        ASSERT_TRUE(withAdvanced.advancedBlocking);
        EXPECT_EQ(urlFilters(*withAdvanced.advancedBlocking), kAdvancedOrder);
        const ConversionResult withoutAdvanced = testing::distribute(Distributor(0, false, std::nullopt), form);
        EXPECT_EQ(urlFilters(withoutAdvanced.converted), kRegularOrder);
        // With advanced output disabled the field is absent, even though the data holds advanced
        // entries.
        EXPECT_EQ(withoutAdvanced.advancedBlocking, std::nullopt);
    }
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

    ConversionResult result = distribute(Distributor(50000, true, std::nullopt), data);
    // 10 regular and 12 advanced entries make 22, although the data holds fewer distinct entries,
    // because categories in both outputs count twice.
    EXPECT_EQ(result.totalConvertedCount, 22);
    EXPECT_EQ(result.convertedCount, 10);
    EXPECT_EQ(result.errorsCount, 3);
    EXPECT_FALSE(result.overLimit);
    EXPECT_EQ(result.converted, encode(regular));
    EXPECT_EQ(result.advancedBlockingConvertedCount, 12);
    EXPECT_EQ(result.advancedBlocking, encode(advanced));
    // The distributor fills only the JSON form of the advanced output, so the text form stays
    // absent.
    EXPECT_EQ(result.advancedBlockingText, std::nullopt);
    EXPECT_EQ(result.message, "summary");

    ConversionResult withoutAdvanced = distribute(Distributor(50000, false, std::nullopt), data);
    // The advanced entries drop out of the total as well, leaving the 10 regular ones.
    EXPECT_EQ(withoutAdvanced.totalConvertedCount, 10);
    EXPECT_EQ(withoutAdvanced.converted, encode(regular));
    EXPECT_EQ(withoutAdvanced.advancedBlockingConvertedCount, 0);
    EXPECT_EQ(withoutAdvanced.advancedBlocking, std::nullopt);
}

// One row of the entry limit table. Each row starts from 5 errors, so `errors` is 6 where the list
// is cut and 5 elsewhere.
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
    // The rows put the cut just past the limit, exactly at it, inside a list and between two
    // lists. With 3 wide and 4 basic entries, a limit of 5 keeps all 3 wide entries and the first
    // 2 basic ones. A limit of 3 ends exactly after the wide entries but still counts as exceeded,
    // as 7 entries were there.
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
        data.entries[EntryCategory::cssBlockingWide] = entries("wide", c.wide);
        data.entries[EntryCategory::urlBlocking] = entries("basic", c.basic);
        data.entries[EntryCategory::script] = entries("script", c.advanced);

        Distributor distributor(c.limit, true, std::nullopt);
        ConversionResult result = distribute(distributor, data);
        EXPECT_EQ(result.overLimit, c.overLimit);
        EXPECT_EQ(result.errorsCount, c.errors);
        // The total is taken before the cut: the first row gives 1 + 50000 + 2 = 50003, though
        // only 50000 regular entries are written.
        EXPECT_EQ(result.totalConvertedCount, c.wide + c.basic + c.advanced);
        EXPECT_EQ(result.convertedCount, c.converted);
        std::vector<BlockerEntry> regular = regularEntries(data);
        // Shrinking the uncut list keeps its front, which is the part the limit must leave.
        regular.resize(c.converted);
        EXPECT_EQ(result.converted, encode(regular));
        // The limit does not touch the advanced list: with a limit of 1, all 5 script entries are
        // still written.
        EXPECT_EQ(result.advancedBlockingConvertedCount, c.advanced);
        if (c.advanced > 0) {
            EXPECT_EQ(result.advancedBlocking, encode(data.entries[EntryCategory::script]));
        } else {
            EXPECT_EQ(result.advancedBlocking, std::nullopt);
        }
    }
}

TEST(Distributor, ByteLimitCutsEachListIndependently)
{
    CompilationResult data;
    data.entries[EntryCategory::urlBlocking] = { entry("a"), entry("b") };
    data.entries[EntryCategory::script] = { entry("long-script-entry", EntryActionType::script) };
    // Document exceptions go to both outputs, so there are 3 regular and 2 advanced entries, 5 in
    // total.
    data.entries[EntryCategory::documentExceptions] = { entry(".*", EntryActionType::ignorePreviousRules) };
    const std::string a = R"({"trigger":{"url-filter":"a"},"action":{"type":"block"}})";
    const std::string script = R"({"trigger":{"url-filter":"long-script-entry"},"action":{"type":"script"}})";
    const std::string document = R"({"trigger":{"url-filter":".*"},"action":{"type":"ignore-previous-rules"}})";

    {
        SCOPED_TRACE("room for one regular entry; the advanced list gets its first entry too");
        // The entry `a` takes 56 bytes and `script` 73, so the limit is 75 with the two brackets.
        // The regular list fits [a] in 58 bytes, but adding b would need 115. The advanced list
        // fits [script] exactly, which shows that the limit is inclusive.
        const auto limit = static_cast<std::int64_t>(script.size() + 2);
        ConversionResult result = distribute(Distributor(50000, true, limit), data);
        EXPECT_EQ(result.converted, "[" + a + "]");
        EXPECT_EQ(result.convertedCount, 1);
        EXPECT_EQ(result.advancedBlocking, "[" + script + "]");
        EXPECT_EQ(result.advancedBlockingConvertedCount, 1);
        EXPECT_EQ(result.totalConvertedCount, 5);
        EXPECT_FALSE(result.overLimit);
    }
    {
        SCOPED_TRACE("room for the regular entries only: the advanced list becomes the placeholder");
        // 58 bytes hold [a] exactly, while the script entry with its brackets needs 75. Each list
        // is measured by itself, so the advanced one fails without affecting the regular one.
        const auto limit = static_cast<std::int64_t>(a.size() + 2);
        ConversionResult result = distribute(Distributor(50000, true, limit), data);
        EXPECT_EQ(result.converted, "[" + a + "]");
        EXPECT_EQ(result.convertedCount, 1);
        EXPECT_EQ(result.advancedBlocking, std::string(emptyResultPlaceholder));
        EXPECT_EQ(result.advancedBlockingConvertedCount, 0);
    }
    {
        SCOPED_TRACE("smaller than any first entry plus two");
        // 57 bytes is one short of [a], so no entry fits in either list.
        const auto limit = static_cast<std::int64_t>(a.size() + 1);
        ConversionResult result = distribute(Distributor(50000, true, limit), data);
        EXPECT_EQ(result.converted, std::string(emptyResultPlaceholder));
        EXPECT_EQ(result.convertedCount, 0);
        // Losing entries to the byte limit neither sets the over-limit flag nor adds an error;
        // only the entry limit does that.
        EXPECT_FALSE(result.overLimit);
        EXPECT_EQ(result.errorsCount, 0);
        EXPECT_EQ(result.advancedBlocking, std::string(emptyResultPlaceholder));
        EXPECT_EQ(result.advancedBlockingConvertedCount, 0);
        EXPECT_EQ(result.totalConvertedCount, 5);
    }
    {
        SCOPED_TRACE("limit 0");
        ConversionResult result = distribute(Distributor(50000, true, 0), data);
        // The placeholder is written even under a limit of 0, so the byte limit bounds real
        // entries and not the placeholder.
        EXPECT_EQ(result.converted, std::string(emptyResultPlaceholder));
        EXPECT_EQ(result.convertedCount, 0);
        EXPECT_EQ(result.advancedBlocking, std::string(emptyResultPlaceholder));
    }
    {
        SCOPED_TRACE("entry limit and byte limit together: the byte limit counts only kept entries");
        // [a,b] takes 115 bytes, and a comma with the 73-byte document entry brings it to 189,
        // which is this limit. All three entries would fit, so only the entry limit of 2 can cause
        // the cut.
        const auto limit = static_cast<std::int64_t>(2 * a.size() + 3 + document.size() + 1);
        ConversionResult result = distribute(Distributor(2, false, limit), data);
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
    // The quotes in the url-filter must be escaped in JSON, so text written early and text encoded
    // late have to escape them alike.
    for (const EntryCategoryInfo& info : entryCategories)
        data.entries[info.category] = entries(std::string(info.name) + "-\"quoted\"-", 3);

    // "other" split in two: the first entry goes to cosmeticOther.
    StreamedCompilation streamed = streamedForm(data, 1);

    // A short sample entry of 56 bytes, used only to scale the byte limits. The real entries have
    // longer url-filters, so fewer of them fit than the factors below suggest.
    const std::string one = R"({"trigger":{"url-filter":"x"},"action":{"type":"block"}})";
    struct Case {
        const char* name;
        int limit;
        std::optional<std::int64_t> maxBytes;
    };
    // Each regular category has three entries, so an entry limit of 17 takes the first five
    // categories whole and two entries of urlBlocking, and a limit of 16 takes one of them. The
    // last row leaves room for no entry and compares the placeholders.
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
            SCOPED_TRACE(::testing::Message() << c.name << (advanced ? ", advanced" : ""));
            Distributor distributor(c.limit, advanced, c.maxBytes);
            // Every category as entries, encoded as they are handed out.
            ConversionResult expected = testing::distribute(distributor, entriesForm(data));
            // Compares whole results, so the counts, the flag and the message must agree as well
            // as the texts.
            EXPECT_EQ(testing::distribute(distributor, streamed), expected);
            // A copy of the written lists holds the same text.
            EXPECT_EQ(testing::distribute(distributor, StreamedCompilation(streamed)), expected);
            // The regular output written before the advanced one, as when
            // the advanced categories are finished on another thread.
            ConversionResult parts = distributor.writeRegular(streamed);
            distributor.addAdvanced(parts, distributor.writeAdvanced(streamed));
            EXPECT_EQ(parts, expected);
        }
    }
}

TEST(Distributor, EntryLimitHoldsWhereverTheCutFalls)
{
    // The cut is tried at every position: inside, before and after each
    // category, in particular right after the blocking or important entries,
    // whose text becomes the output itself.
    struct Case {
        const char* name;
        std::vector<std::pair<EntryCategory, int>> lists;
    };
    const Case cases[] = {
        { "blocking entries, then exceptions", { { EntryCategory::urlBlocking, 4 }, { EntryCategory::other, 3 } } },
        { "blocking entries, then one document exception",
            { { EntryCategory::urlBlocking, 4 }, { EntryCategory::documentExceptions, 1 } } },
        { "important entries and an important exception",
            { { EntryCategory::important, 3 }, { EntryCategory::importantExceptions, 2 } } },
        { "every regular category",
            { { EntryCategory::cssBlockingWide, 2 }, { EntryCategory::cssBlockingGenericDomainSensitive, 1 },
                { EntryCategory::cssBlockingGenericHideExceptions, 2 }, { EntryCategory::cssBlockingDomainSensitive, 1 },
                { EntryCategory::cssElemhide, 2 }, { EntryCategory::urlBlocking, 3 }, { EntryCategory::other, 2 },
                { EntryCategory::important, 3 }, { EntryCategory::importantExceptions, 1 },
                { EntryCategory::documentExceptions, 2 } } },
    };
    for (const Case& c : cases) {
        CompilationResult data;
        data.errorsCount = 1;
        int total = 0;
        for (const auto& [category, count] : c.lists) {
            // The running total in the prefix keeps url-filters distinct across categories: 4
            // entries followed by 3 become e0-0 to e0-3 and then e4-0 to e4-2.
            data.entries[category] = entries("e" + std::to_string(total) + "-", count);
            total += count;
        }
        const StreamedCompilation streamed = streamedForm(data);
        // The range runs past the end on purpose: a limit equal to the total, or one above it,
        // must not cut. With 7 entries the limits are 1 to 8, and only 1 to 6 set the flag.
        for (int limit = 1; limit <= total + 1; ++limit) {
            SCOPED_TRACE(::testing::Message() << c.name << ", limit " << limit);
            Distributor distributor(limit, false, std::nullopt);
            const int kept = std::min(limit, total);
            std::vector<BlockerEntry> expectedEntries = regularEntries(data);
            expectedEntries.resize(kept);
            const std::string expectedText = encode(expectedEntries);
            const ConversionResult results[] = {
                testing::distribute(distributor, entriesForm(data)),
                testing::distribute(distributor, streamed),
                testing::distribute(distributor, StreamedCompilation(streamed)),
            };
            for (const ConversionResult& result : results) {
                EXPECT_EQ(result.convertedCount, kept);
                // Parsing confirms that the joined text is valid JSON with as many elements as the
                // count claims, independently of the encoder used for the expected text.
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
    // An absent `advancedBlocking` means the field must be missing, which differs from holding the
    // placeholder.
    struct Case {
        const char* name;
        CompilationResult data;
        bool advancedEnabled;
        std::optional<std::string> advancedBlocking;
        std::string converted;
    };
    const std::string document = R"({"trigger":{"url-filter":".*","if-domain":["*a.com"]},"action":{"type":"ignore-previous-rules"}})";
    BlockerEntry documentException = entry(".*", EntryActionType::ignorePreviousRules);
    documentException.trigger.ifDomain = std::vector<std::string> { "*a.com" };

    CompilationResult empty;
    empty.message = "m";
    CompilationResult regularOnly;
    regularOnly.entries[EntryCategory::urlBlocking] = { entry("a") };
    CompilationResult advancedOnly;
    advancedOnly.entries[EntryCategory::scriptlets] = { entry(".*", EntryActionType::scriptlet) };
    CompilationResult documentOnly;
    documentOnly.entries[EntryCategory::documentExceptions] = { documentException };

    const std::string placeholder(emptyResultPlaceholder);
    const std::vector<Case> cases = {
        { "nothing at all", empty, true, std::nullopt, placeholder },
        { "advanced enabled without advanced entries: absent, not the placeholder", regularOnly, true, std::nullopt,
            encode(regularOnly.entries[EntryCategory::urlBlocking]) },
        { "only advanced entries", advancedOnly, true, encode(advancedOnly.entries[EntryCategory::scriptlets]), placeholder },
        { "only advanced entries, advanced disabled", advancedOnly, false, std::nullopt, placeholder },
        { "one document exception goes to both lists", documentOnly, true, "[" + document + "]", "[" + document + "]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entry limit is far above the single entry of these cases, so no placeholder here
        // comes from a cut.
        ConversionResult result = distribute(Distributor(50000, c.advancedEnabled, std::nullopt), c.data);
        EXPECT_EQ(result.converted, c.converted);
        // The placeholder is itself an array with one entry, but it must be reported as 0
        // converted entries.
        EXPECT_EQ(result.convertedCount, c.converted == placeholder ? 0 : 1);
        EXPECT_EQ(result.advancedBlocking, c.advancedBlocking);
        EXPECT_EQ(result.advancedBlockingConvertedCount, c.advancedBlocking ? 1 : 0);
        EXPECT_EQ(result.message, c.data.message);
    }
}

TEST(Distributor, PlaceholderIsAnIgnoreEntryForOneUnmatchableDomain)
{
    const std::string placeholder(emptyResultPlaceholder);
    // Pins the exact spelling with its spaces, which parsing would not notice.
    EXPECT_TRUE(placeholder.starts_with(R"([{"trigger": {"url-filter": ".*","if-domain": [")"));
    EXPECT_TRUE(placeholder.ends_with(R"("]},"action":{"type": "ignore-previous-rules"}}])"));
    EXPECT_EQ(placeholder.find('\n'), std::string::npos);

    nlohmann::json parsed = nlohmann::json::parse(placeholder);
    // These checks are assertions because the indexing below needs an array with one entry and one
    // domain.
    ASSERT_TRUE(parsed.is_array());
    ASSERT_EQ(parsed.size(), 1u);
    ASSERT_EQ(parsed[0]["trigger"]["if-domain"].size(), 1u);
    EXPECT_TRUE(parsed[0]["trigger"]["if-domain"][0].get<std::string>().ends_with(".invalid"));
}

} // namespace
} // namespace velmora
