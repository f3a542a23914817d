/*
 * These tests check how rules files are merged into one filter text and how the enabled flag of an
 * extension is read. The merge test writes small JSON files, merges them through the static
 * function without a manager, and compares the "url-filter" names in order. The state test writes
 * the browser side's settings first, then asks a manager and pumps the main queue until both
 * answers are in.
 */
#include "Velmora/Platform/ContentBlockerManager.h"

#include "Velmora/Platform/BrowserSettings.h"
#include "Velmora/Platform/MainQueue.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>

namespace velmora {
namespace {

// The process id and the test name form the path, so parallel runs do not share files. Leftovers
// of an earlier run under the same path are removed first.
std::filesystem::path freshFolder()
{
    auto folder = std::filesystem::path(testing::TempDir()) / ("blocker-manager-" + std::to_string(getpid())) / testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Writes `count` block rules numbered from `first`: 10 and 2 give "r10" and "r11". The temporary
// stream closes at the end of its statement, so the file is complete on return.
std::filesystem::path writeRules(const std::filesystem::path& folder, const std::string& name, int first, int count)
{
    nlohmann::json rules = nlohmann::json::array();
    for (int i = first; i < first + count; ++i)
        rules.push_back({ { "trigger", { { "url-filter", "r" + std::to_string(i) } } }, { "action", { { "type", "block" } } } });
    auto file = folder / name;
    std::ofstream(file) << rules.dump();
    return file;
}

std::vector<std::string> filtersOf(const std::string& merged)
{
    std::vector<std::string> filters;
    for (const auto& rule : nlohmann::json::parse(merged))
        filters.push_back(rule["trigger"]["url-filter"]);
    return filters;
}

TEST(FilterStoreBlockerManager, MergesInOrderSkipsBadFilesAndStopsAtTheLimit)
{
    auto folder = freshFolder();
    auto a = writeRules(folder, "1.json", 0, 3);
    auto b = writeRules(folder, "2.json", 10, 2);
    auto c = writeRules(folder, "3.json", 20, 4);
    auto broken = folder / "4.json";
    std::ofstream(broken) << "[{\"trigger\":";
    auto object = folder / "5.json";
    std::ofstream(object) << "{\"trigger\":{}}";

    std::size_t entries = 0;
    // The files are deliberately out of name order, so the result shows that the argument order
    // counts.
    std::string merged = FilterStoreBlockerManager::mergeRuleFiles({ b, broken, folder / "missing.json", object, a }, 100, &entries);
    EXPECT_EQ(filtersOf(merged), (std::vector<std::string> { "r10", "r11", "r0", "r1", "r2" }));
    EXPECT_EQ(entries, 5u);

    // With a limit of 6, a gives 3 entries and b gives 2, which leaves room for just the first
    // entry of c.
    merged = FilterStoreBlockerManager::mergeRuleFiles({ a, b, c }, 6, &entries);
    EXPECT_EQ(filtersOf(merged), (std::vector<std::string> { "r0", "r1", "r2", "r10", "r11", "r20" }));
    EXPECT_EQ(entries, 6u);

    merged = FilterStoreBlockerManager::mergeRuleFiles({}, 6, &entries);
    EXPECT_EQ(merged, "[]");
    EXPECT_EQ(entries, 0u);
}

TEST(FilterStoreBlockerManager, StateIsTheBrowserSidesFlagAnsweredOffTheMainThread)
{
    auto folder = freshFolder();
    AppPaths paths = AppPaths::underFolder(folder);
    BrowserSettings(paths.browserSettings()).setEnabled("com.vorlet.net.general", true);
    // The rules provider may stay empty because this test never calls reload().
    FilterStoreBlockerManager manager(paths, {});

    std::atomic<int> answers { 0 };
    std::optional<bool> general, dns;
    // The value is stored before the atomic counter goes up, so a main thread that reads 2 also
    // sees both values.
    manager.state("com.vorlet.net.general", [&](std::optional<bool> enabled) { general = enabled; ++answers; });
    manager.state("com.vorlet.net.dns", [&](std::optional<bool> enabled) { dns = enabled; ++answers; });
    ASSERT_TRUE(runMainQueueUntil([&] { return answers == 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(general, true);
    EXPECT_EQ(dns, false); // absent means disabled
}

} // namespace
} // namespace velmora
