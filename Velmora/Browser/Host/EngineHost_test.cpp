#include "Velmora/Browser/Host/EngineHost.h"
#include "Velmora/Platform/AllowList.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velmora::browser {
namespace {
namespace fs = std::filesystem;

class EngineHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::path(::testing::TempDir()) / ("velmora-host-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        paths.emplace(AppPaths::underFolder(folder));
        fs::create_directories(paths->files());
    }

    void writeList(const std::string& name, const std::string& text)
    {
        std::ofstream(paths->files() / name, std::ios::binary | std::ios::trunc) << text;
        // A later modification time than any earlier write, whatever the clock's resolution.
        static auto stamp = fs::file_time_type::clock::now();
        stamp += std::chrono::seconds(2);
        fs::last_write_time(paths->files() / name, stamp);
    }

    std::string styleSheetOf(const EngineHost& host, const std::string& address = "https://example.org/page")
    {
        return host.answerFor(address).styleSheet;
    }

    fs::path folder;
    std::optional<AppPaths> paths;
};

const std::string promo = "example.org#$#.promo { color: red }";
const std::string promoSheet = ".promo { color: red }\n";

TEST_F(EngineHostTest, BuildsFromTheSwitchedOnListsAndAnswersPerPage)
{
    writeList("1.txt", promo + "\r\nexample.org##+js(set, ads, false)\n");
    writeList("2.txt", "other.example#$#.x { color: blue }\n");
    writeList("notes.md", "example.org#$#.ignored { color: green }\n");
    EngineHost host = EngineHost::open(*paths);
    EXPECT_EQ(host.origin(), EngineHost::Origin::built);
    EXPECT_EQ(host.problem(), "");
    ASSERT_EQ(host.lists().size(), 2u);
    PageInjection injection = host.answerFor("https://example.org/page");
    EXPECT_EQ(injection.styleSheet, promoSheet);
    EXPECT_EQ(injection.scriptlets, (std::vector<ScriptletCall> { { "set-constant", { "ads", "false" } } }));
    EXPECT_EQ(styleSheetOf(host, "https://other.example/"), ".x { color: blue }\n");
    EXPECT_TRUE(host.answerFor("https://unrelated.example/").empty());
    EXPECT_TRUE(host.answerFor("not an address").empty());
}

TEST_F(EngineHostTest, AnswersNothingOnAllowedSites)
{
    writeList("1.txt", promo + "\nexample.org##+js(set, ads, false)\n");
    {
        auto defaults = GSettingsUserDefaults::keyFile(paths->userDefaults());
        AllowList(*defaults).add({ "example.org" });
    }
    EngineHost host = EngineHost::open(*paths);
    EXPECT_TRUE(host.answerFor("https://example.org/page").empty());
    EXPECT_TRUE(host.answerFor("https://www.example.org/page").empty());
    {
        auto defaults = GSettingsUserDefaults::keyFile(paths->userDefaults());
        AllowList(*defaults).remove({ "example.org" });
    }
    EXPECT_EQ(styleSheetOf(EngineHost::open(*paths)), promoSheet);
}

TEST_F(EngineHostTest, RestoresTheStoredEngineWhileNoListChanged)
{
    writeList("1.txt", promo);
    EXPECT_EQ(EngineHost::open(*paths).origin(), EngineHost::Origin::built);
    EngineHost again = EngineHost::open(*paths);
    EXPECT_EQ(again.origin(), EngineHost::Origin::restored);
    EXPECT_EQ(styleSheetOf(again), promoSheet);
}

TEST_F(EngineHostTest, RebuildsWhenAListChangesAppearsOrGoes)
{
    writeList("1.txt", promo);
    EngineHost::open(*paths);

    struct Step {
        const char* label;
        std::function<void()> change;
        std::string expectedSheet;
    };
    const Step steps[] = {
        { "list changed", [&] { writeList("1.txt", "example.org#$#.promo { color: blue }"); }, ".promo { color: blue }\n" },
        { "list added", [&] { writeList("2.txt", "example.org#$#.more { color: red }"); }, ".more { color: red }\n.promo { color: blue }\n" },
        { "list switched off", [&] { fs::remove(paths->files() / "1.txt"); }, ".more { color: red }\n" },
        { "every list switched off", [&] { fs::remove(paths->files() / "2.txt"); }, "" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        EngineHost host = EngineHost::open(*paths);
        EXPECT_EQ(host.origin(), EngineHost::Origin::built);
        // Later rules come first in the engine's answer.
        EXPECT_EQ(styleSheetOf(host), step.expectedSheet);
        EXPECT_EQ(EngineHost::open(*paths).origin(), EngineHost::Origin::restored);
    }
}

TEST_F(EngineHostTest, DamagedStoredEngineIsRebuilt)
{
    writeList("1.txt", promo);
    EngineHost::open(*paths);
    std::ofstream(paths->engineCache() / EngineHost::engineFileName, std::ios::trunc) << "{\"version\":\"2\"}";
    EngineHost host = EngineHost::open(*paths);
    EXPECT_EQ(host.origin(), EngineHost::Origin::built);
    EXPECT_NE(host.problem(), "");
    EXPECT_EQ(styleSheetOf(host), promoSheet);
    EXPECT_EQ(EngineHost::open(*paths).origin(), EngineHost::Origin::restored);
}

TEST_F(EngineHostTest, CacheThatCannotBeWrittenOnlyCostsARebuild)
{
    writeList("1.txt", promo);
    std::ofstream(paths->engineCache()) << "a file where the cache folder belongs";
    EngineHost host = EngineHost::open(*paths);
    EXPECT_NE(host.problem(), "");
    EXPECT_EQ(styleSheetOf(host), promoSheet);
    EXPECT_EQ(EngineHost::open(*paths).origin(), EngineHost::Origin::built);
}

TEST_F(EngineHostTest, NoListsFolderGivesAnEngineThatInjectsNothing)
{
    fs::remove_all(paths->files());
    EngineHost host = EngineHost::open(*paths);
    EXPECT_EQ(host.advancedRuleCount(), 0u);
    EXPECT_TRUE(host.answerFor("https://example.org/").empty());
}

} // namespace
} // namespace velmora::browser
