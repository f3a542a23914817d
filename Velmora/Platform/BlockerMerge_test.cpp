/*
 * Feeds small in-memory rule lists through mergeBlocker and checks which entries come out, in what
 * order, and how the sources are counted. rules() numbers its entries through their filters and
 * filtersOf() reads the numbers back, so an expected order is a plain list of strings. The hiding
 * test builds its own entries and labels instead, because there the kind of an entry decides its
 * place. Sources carry their text directly, and the one path used is chosen not to exist.
 */
#include "Velmora/Platform/BlockerMerge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velmora {
namespace {

// rules(10, 3) gives r10, r11 and r12. The filters have no site list and no separator suffix, so
// the compiled form neither joins nor splits them: one entry in is one entry out, and the limits
// below can be counted exactly.
std::string rules(int first, int count)
{
    nlohmann::json array = nlohmann::json::array();
    for (int i = first; i < first + count; ++i)
        array.push_back({ { "trigger", { { "url-filter", "r" + std::to_string(i) } } }, { "action", { { "type", "block" } } } });
    return array.dump();
}

std::vector<std::string> filtersOf(const std::string& merged)
{
    std::vector<std::string> filters;
    for (const auto& rule : nlohmann::json::parse(merged))
        filters.push_back(rule["trigger"]["url-filter"]);
    return filters;
}

TEST(BlockerMerge, SharedExceptionsComeLastAndAreCountedFirst)
{
    BlockerSources sources;
    // The empty path makes the merge take the array from the text in the third field.
    sources.lists = { { "A", {}, rules(0, 3) }, { "B", {}, rules(10, 3) } };
    sources.shared = { { "exceptions of A", {}, rules(100, 2) } };

    MergedBlocker all = mergeBlocker(sources, 100);
    EXPECT_EQ(filtersOf(all.json), (std::vector<std::string> { "r0", "r1", "r2", "r10", "r11", "r12", "r100", "r101" }));
    // ASSERT rather than EXPECT, because the next lines index into the vector.
    ASSERT_EQ(all.spans.size(), 3u);
    EXPECT_EQ(all.spans[1].title, "B");
    EXPECT_TRUE(all.spans[2].shared);
    EXPECT_EQ(all.dropped, 0u);

    // The limit takes entries from the end of the lists, never the shared ones.
    MergedBlocker cut = mergeBlocker(sources, 5);
    // Of the 5 places the 2 shared entries take theirs first, which leaves 3. List A fills them,
    // so all 3 entries of B are dropped and its span stays in the result with a count of 0.
    EXPECT_EQ(filtersOf(cut.json), (std::vector<std::string> { "r0", "r1", "r2", "r100", "r101" }));
    EXPECT_EQ(cut.entries, 5u);
    EXPECT_EQ(cut.dropped, 3u);
    EXPECT_EQ(cut.spans[1].count, 0u);

    // More shared entries than room: only the first fit.
    MergedBlocker tiny = mergeBlocker(sources, 1);
    EXPECT_EQ(filtersOf(tiny.json), (std::vector<std::string> { "r100" }));
}

// A list's exceptions for whole sites ahead of its blocking ($generichide
// at its head, $elemhide after its sites' hiding) lift hiding only, whatever
// list comes before it in the blocker: the generic hiding and its exceptions
// lead the blocker, and the exceptions are limited to the page's own load.
TEST(BlockerMerge, AListsHidingExceptionsLiftNoBlockingOfAnEarlierList)
{
    // Carries no resource-type, so a "(page load)" label further down can only come from the
    // merge.
    auto siteException = [](const std::string& site) {
        return nlohmann::json { { "trigger", { { "url-filter", ".*" }, { "if-domain", { "*" + site } } } },
            { "action", { { "type", "ignore-previous-rules" } } } };
    };
    auto hiding = [](const std::string& selector, const std::string& site) {
        nlohmann::json trigger = { { "url-filter", ".*" } };
        if (!site.empty())
            trigger["if-domain"] = { "*" + site };
        return nlohmann::json { { "trigger", trigger }, { "action", { { "type", "css-display-none" }, { "selector", selector } } } };
    };
    auto block = [](const std::string& filter) {
        return nlohmann::json { { "trigger", { { "url-filter", filter } } }, { "action", { { "type", "block" } } } };
    };
    // The braces hold objects, not name and value pairs, so the JSON library builds an array here.
    nlohmann::json first = { hiding(".a-generic", ""), block("ads"), hiding(".a-site", "a.example") };
    // The three exceptions differ only in place: behind generic hiding, behind site hiding, and
    // behind a blocking rule. The first moves to the head of the merged list, the second stays but
    // is limited to the page load, and the third keeps its full effect because it has blocking of
    // its own list to lift.
    nlohmann::json second = { hiding(".b-generic", ""), siteException("generic.example"), hiding(".b-site", "b.example"),
        siteException("hide.example"), block("track"), siteException("page.example") };
    BlockerSources sources;
    sources.lists = { { "A", {}, first.dump() }, { "B", {}, second.dump() } };
    MergedBlocker merged = mergeBlocker(sources);

    std::vector<std::string> order;
    for (const auto& entry : nlohmann::json::parse(merged.json)) {
        const auto& trigger = entry["trigger"];
        // Hiding entries are labelled by their selector; those without one fall back to the action
        // type.
        std::string what = entry["action"].value("selector", entry["action"].value("type", ""));
        if (trigger.contains("if-domain"))
            what += " " + trigger["if-domain"][0].get<std::string>();
        // Only exceptions get this label: the compiled form adds a resource-type to hiding entries
        // too, which would mark them all.
        if (entry["action"]["type"] == "ignore-previous-rules" && trigger.contains("resource-type"))
            what += " (page load)";
        if (entry["action"]["type"] == "block")
            what += " " + trigger["url-filter"].get<std::string>();
        order.push_back(what);
    }
    EXPECT_EQ(order, (std::vector<std::string> { ".a-generic", ".b-generic", "ignore-previous-rules *generic.example (page load)",
                         "block ads", ".a-site *a.example", ".b-site *b.example", "ignore-previous-rules *hide.example (page load)",
                         "block track", "ignore-previous-rules *page.example" }));
    ASSERT_EQ(merged.spans.size(), 2u);
    // Entries moved to the head still count for their own list: 3 of A and 6 of B make the 9
    // labels above.
    EXPECT_EQ(merged.spans[0].count, 3u);
    EXPECT_EQ(merged.spans[1].count, 6u);
}

TEST(BlockerMerge, UnreadableSourcesAreNamedAndSkipped)
{
    BlockerSources sources;
    // Three ways to fail: JSON that breaks off, valid JSON that is not an array, and a file that
    // does not exist. The good list comes last, to show that the merge goes on after them.
    sources.lists = { { "Broken", {}, "[{\"trigger\":" }, { "Object", {}, "{}" }, { "Missing", "/nonexistent/1.json", {} },
        { "Good", {}, rules(0, 1) } };
    MergedBlocker merged = mergeBlocker(sources);
    EXPECT_EQ(filtersOf(merged.json), (std::vector<std::string> { "r0" }));
    ASSERT_EQ(merged.problems.size(), 3u);
    EXPECT_NE(merged.problems[0].find("Broken"), std::string::npos);
    EXPECT_NE(merged.problems[2].find("Missing"), std::string::npos);
    EXPECT_EQ(mergeBlocker({}).json, "[]");
}

TEST(BlockerMerge, TheAllowListIsOneEntryIgnoringEarlierRulesOnItsSites)
{
    EXPECT_TRUE(allowListSource({}).empty());
    auto source = allowListSource({ "a.example", "b.example" });
    ASSERT_EQ(source.size(), 1u);
    // Compared as parsed JSON, so spacing and key order do not matter, while the order of the
    // hosts does. The leading star makes WebKit match subdomains as well.
    EXPECT_EQ(nlohmann::json::parse(source[0].entries),
        nlohmann::json::parse(R"([{"trigger":{"url-filter":".*","if-domain":["*a.example","*b.example"]},"action":{"type":"ignore-previous-rules"}}])"));
}

} // namespace
} // namespace velmora
