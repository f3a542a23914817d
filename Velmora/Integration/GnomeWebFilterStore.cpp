// GNOME Web's side of the content-blocker manager against WebKitGTK's real
// compiler: GNOME Web's files hold what the compiling child compiled for
// velmora browse, so a list WebKit refuses is left out of them too, and a
// blocker that does not compile leaves GNOME Web its last good file. GNOME
// Web's keys live in a memory backend of the test's own.
#include "Velmora/Platform/BrowserSettings.h"
#include "Velmora/Platform/BrowserSides.h"
#include "Velmora/Platform/GnomeWebTestSupport.h"
#include "Velmora/Platform/MainQueue.h"

#include <atomic>

namespace velmora {
namespace {

using namespace gnome_web_testing;

constexpr std::string_view custom = "com.vorlet.net.custom";

// GNOME Web gets what the filter store compiles: the lists' entries and the
// exceptions shared by every blocker.
TEST_F(GnomeWebFixture, TheBrowserSidesManagerFeedsGnomeWebTheFilterStoresMergeAndReadsTheChosenSides)
{
    auto list = rulesFile("1.json", rules({ "one" }));
    auto other = rulesFile("2.json", rules({ "two", "three" }));
    BlockerSources generalSources { .lists = { { "One", list, {} }, { "Two", other, {} } },
        .shared = allowListSource({ "allowed.example" }) };
    // dns: no list of its own, only the exceptions every blocker shares.
    FilterStoreBlockerManager::SourcesProvider sources = [&](std::string_view identifier) {
        return identifier == general ? generalSources : BlockerSources { .lists = {}, .shared = allowListSource({ "allowed.example" }) };
    };
    BrowserSidesBlockerManager manager(*paths, std::make_shared<FilterStoreBlockerManager>(*paths, sources), [this] { return open(); });
    auto states = [&](std::vector<std::string_view> identifiers) {
        std::vector<std::optional<bool>> answers(identifiers.size());
        std::atomic<std::size_t> answered = 0;
        for (std::size_t i = 0; i < identifiers.size(); ++i)
            manager.state(identifiers[i], [&, i](std::optional<bool> enabled) { answers[i] = enabled; ++answered; });
        EXPECT_TRUE(runMainQueueUntil([&] { return answered == identifiers.size(); }, std::chrono::seconds(30)));
        return answers;
    };
    using States = std::vector<std::optional<bool>>;

    // Nothing chosen yet: velmora browse's preferences, as before.
    EXPECT_EQ(chosenBrowserSides(*paths, true).velmoraBrowse, true);
    EXPECT_EQ(chosenBrowserSides(*paths, true).gnomeWeb, false);
    EXPECT_EQ(states({ general, dns }), (States { false, false }));

    ASSERT_TRUE(manager.gnomeWeb()->setSwitchedOn(general, true));
    ASSERT_TRUE(manager.gnomeWeb()->setSwitchedOn(dns, true));
    manager.reloadGnomeWeb(general);
    manager.reloadGnomeWeb(dns);
    ASSERT_TRUE(runMainQueueUntil([&] { return manager.pendingReloads() == 0; }, std::chrono::seconds(30)));
    ASSERT_EQ(key().size(), 1u) << "dns has no entries of its own and stays out";
    EXPECT_EQ(published(key()[0]), mergeBlocker(generalSources).json);

    // GNOME Web alone chosen: its keys answer.
    EXPECT_EQ(chosenBrowserSides(*paths, true).velmoraBrowse, false);
    EXPECT_EQ(chosenBrowserSides(*paths, false).velmoraBrowse, true) << "switches for an uninstalled GNOME Web count for nothing";
    EXPECT_EQ(states({ general, dns, trackers }), (States { true, true, false }));

    // Both chosen: enabled only where both have it.
    ASSERT_TRUE(BrowserSettings(paths->browserSettings()).setEnabled(dns, true));
    EXPECT_EQ(states({ general, dns }), (States { false, true }));

    // A changed list: a new file, the old one gone. Of two reloads in flight the newer is published.
    std::string before = key()[0];
    ASSERT_TRUE(writeFileAtomically(list, rules({ "one", "four" })));
    manager.reloadGnomeWeb(general);
    ASSERT_TRUE(writeFileAtomically(list, rules({ "one", "five" })));
    manager.reloadGnomeWeb(general);
    ASSERT_TRUE(runMainQueueUntil([&] { return manager.pendingReloads() == 0; }, std::chrono::seconds(30)));
    ASSERT_EQ(key().size(), 1u);
    EXPECT_NE(key()[0], before);
    EXPECT_EQ(published(key()[0]), mergeBlocker(generalSources).json);
    EXPECT_EQ(filesIn(paths->gnomeWeb()).size(), 1u);
    EXPECT_EQ(manager.failedGnomeWebWrites(), 0);
}

// A list WebKit refuses is found once, by the compiling child, and left out
// of both sides; a blocker with nothing left to compile leaves both their
// last good filter.
TEST_F(GnomeWebFixture, AListWebKitRefusesIsLeftOutOfGnomeWebsFileAsOfTheStoresFilter)
{
    auto ads = rulesFile("1.json", rules({ "ads" }));
    auto broken = rulesFile("2.json", R"([{"trigger":{"url-filter":"a"},"action":{"type":"block"}},)"
                                      R"({"trigger":{"url-filter":"b"},"action":{"type":"explode"}}])");
    BlockerSources withBroken { .lists = { { "Ads", ads, {} }, { "Broken", broken, {} } }, .shared = allowListSource({ "allowed.example" }) };
    BlockerSources sources = withBroken;
    std::vector<std::filesystem::path> customFiles;
    auto filterStore = std::make_shared<FilterStoreBlockerManager>(*paths, [&](std::string_view identifier) {
        if (identifier == trackers) // only the exceptions every blocker shares
            return BlockerSources { .lists = {}, .shared = withBroken.shared };
        if (identifier != custom)
            return sources;
        BlockerSources files;
        for (const auto& file : customFiles)
            files.lists.push_back({ file.filename().string(), file, {} });
        return files;
    });
    BrowserSidesBlockerManager manager(*paths, filterStore, [this] { return open(); });
    std::vector<ReloadReport> reports;
    manager.addReloadObserver([&](const ReloadReport& report) { reports.push_back(report); });
    auto reload = [&](std::string_view identifier) {
        reports.clear();
        manager.reload(identifier);
        EXPECT_TRUE(runMainQueueUntil([&] { return manager.pendingReloads() == 0; }, std::chrono::seconds(120)));
    };
    ASSERT_TRUE(manager.gnomeWeb()->setSwitchedOn(general, true));

    reload(general);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].saved) << reports[0].failure;
    EXPECT_EQ(reports[0].leftOut, std::vector<std::string> { "WebKit refused entry 2 of list Broken: Invalid action type." });
    ASSERT_EQ(key().size(), 1u);
    std::string withoutBroken = mergeBlocker({ .lists = { withBroken.lists[0] }, .shared = withBroken.shared }).json;
    EXPECT_EQ(published(key()[0]), withoutBroken);
    EXPECT_EQ(manager.failedGnomeWebWrites(), 0);

    // Only the refused list left, and no exceptions: nothing compiles, both
    // sides keep what they had.
    std::vector<std::string> before = key();
    sources = { .lists = { withBroken.lists[1] }, .shared = {} };
    reload(general);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].saved);
    EXPECT_EQ(key(), before);
    EXPECT_EQ(published(key()[0]), withoutBroken);
    EXPECT_EQ(manager.failedGnomeWebWrites(), 1);
    EXPECT_EQ(manager.lastGnomeWebFailure(), "WebKit refused every list of it");

    // A blocker without entries of its own: the list that blocks nothing,
    // which WebKit compiles.
    ASSERT_TRUE(manager.gnomeWeb()->setSwitchedOn(general, false));
    ASSERT_TRUE(manager.gnomeWeb()->setSwitchedOn(trackers, true));
    reload(trackers);
    EXPECT_EQ(key(), std::vector<std::string> { GnomeWebBlockers::addressOf(manager.gnomeWeb()->nothingToBlockFile()) });
    customFiles = { manager.gnomeWeb()->nothingToBlockFile() };
    reload(custom);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].saved) << reports[0].failure;
    EXPECT_TRUE(reports[0].leftOut.empty());
    EXPECT_EQ(filesIn(paths->gnomeWeb()), std::vector<std::string> { "nothing-to-block.json" });
}

} // namespace
} // namespace velmora
