#include "Velmora/Platform/BlockerMerge.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velmora {
namespace {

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
    sources.lists = { { "A", {}, rules(0, 3) }, { "B", {}, rules(10, 3) } };
    sources.shared = { { "exceptions of A", {}, rules(100, 2) } };

    MergedBlocker all = mergeBlocker(sources, 100);
    EXPECT_EQ(filtersOf(all.json), (std::vector<std::string> { "r0", "r1", "r2", "r10", "r11", "r12", "r100", "r101" }));
    ASSERT_EQ(all.spans.size(), 3u);
    EXPECT_EQ(all.spans[1].title, "B");
    EXPECT_EQ(all.spans[1].first, 3u);
    EXPECT_EQ(all.spans[2].first, 6u);
    EXPECT_TRUE(all.spans[2].shared);
    EXPECT_EQ(all.dropped, 0u);

    // The limit takes entries from the end of the lists, never the shared ones.
    MergedBlocker cut = mergeBlocker(sources, 5);
    EXPECT_EQ(filtersOf(cut.json), (std::vector<std::string> { "r0", "r1", "r2", "r100", "r101" }));
    EXPECT_EQ(cut.entries, 5u);
    EXPECT_EQ(cut.dropped, 3u);
    EXPECT_EQ(cut.spans[1].count, 0u);

    // More shared entries than room: only the first fit.
    MergedBlocker tiny = mergeBlocker(sources, 1);
    EXPECT_EQ(filtersOf(tiny.json), (std::vector<std::string> { "r100" }));
}

TEST(BlockerMerge, UnreadableSourcesAreNamedAndSkipped)
{
    BlockerSources sources;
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
    EXPECT_EQ(nlohmann::json::parse(source[0].entries),
        nlohmann::json::parse(R"([{"trigger":{"url-filter":".*","if-domain":["*a.example","*b.example"]},"action":{"type":"ignore-previous-rules"}}])"));
}

} // namespace
} // namespace velmora
