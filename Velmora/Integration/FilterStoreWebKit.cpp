// The content-blocker manager against WebKitGTK's real filter store: merged
// lists compile, a list WebKit refuses leaves the last good filter, and an
// extension nothing feeds loses its filter. No display is needed.
#include "Velmora/Platform/ContentBlockerManager.h"
#include "Velmora/Platform/MainQueue.h"
#include "Velmora/Updates/CatalogueController.h"
#include "Velmora/Updates/ExtensionFeeds.h"
#include "Velmora/Updates/UpdatesTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <fstream>

namespace velmora {
namespace {

std::filesystem::path freshFolder()
{
    auto folder = std::filesystem::path(::testing::TempDir()) / ("filter-store-" + std::to_string(getpid())) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Loads a filter from the store; true when the store holds it.
bool storeHolds(const std::filesystem::path& storePath, const std::string& identifier)
{
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(storePath.c_str());
    struct Outcome {
        bool done = false;
        bool found = false;
    } outcome;
    webkit_user_content_filter_store_load(store, identifier.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* outcome = static_cast<Outcome*>(data);
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
                WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
            outcome->found = filter != nullptr;
            if (filter)
                webkit_user_content_filter_unref(filter);
            outcome->done = true;
        },
        &outcome);
    EXPECT_TRUE(runMainQueueUntil([&] { return outcome.done; }, std::chrono::seconds(60)));
    g_object_unref(store);
    return outcome.found;
}

struct Fixture {
    std::filesystem::path folder = freshFolder();
    AppPaths paths = AppPaths::underFolder(folder);
    std::vector<std::filesystem::path> files;
    std::vector<std::pair<std::string, bool>> finished;
    FilterStoreBlockerManager manager { paths, [this](std::string_view) {
        BlockerSources sources;
        for (const auto& file : files)
            sources.lists.push_back({ file.filename().string(), file, {} });
        return sources;
    } };

    Fixture()
    {
        manager.setReloadObserver([this](const std::string& identifier, bool saved) { finished.emplace_back(identifier, saved); });
    }
    std::filesystem::path write(const std::string& name, const std::string& json)
    {
        auto file = folder / name;
        std::ofstream(file) << json;
        return file;
    }
    bool reload(const std::string& identifier)
    {
        finished.clear();
        manager.reload(identifier);
        EXPECT_TRUE(runMainQueueUntil([&] { return manager.pendingReloads() == 0; }, std::chrono::seconds(120)));
        return !finished.empty() && finished.back().second;
    }
};

const char* blockAds = R"([{"trigger":{"url-filter":"ads\\.example"},"action":{"type":"block"}}])";
const char* hideBanners = R"([{"trigger":{"url-filter":".*","if-domain":["*news.example"]},"action":{"type":"css-display-none","selector":".banner"}}])";

TEST(FilterStoreWebKit, MergedListsCompileIntoTheStore)
{
    Fixture fixture;
    fixture.files = { fixture.write("1.json", blockAds), fixture.write("2.json", hideBanners) };
    ASSERT_TRUE(fixture.reload("com.vorlet.net.general"));
    EXPECT_TRUE(storeHolds(fixture.paths.filterStore(), "com.vorlet.net.general"));
    EXPECT_FALSE(storeHolds(fixture.paths.filterStore(), "com.vorlet.net.trackers"));
}

TEST(FilterStoreWebKit, RefusedFilterKeepsTheLastGoodOne)
{
    Fixture fixture;
    fixture.files = { fixture.write("1.json", blockAds) };
    ASSERT_TRUE(fixture.reload("com.vorlet.net.trackers"));
    // WebKit refuses an unsupported action type.
    fixture.files = { fixture.write("1.json", R"([{"trigger":{"url-filter":"x"},"action":{"type":"explode"}}])") };
    EXPECT_FALSE(fixture.reload("com.vorlet.net.trackers"));
    EXPECT_TRUE(storeHolds(fixture.paths.filterStore(), "com.vorlet.net.trackers"));
}

TEST(FilterStoreWebKit, ExtensionWithoutEntriesLosesItsFilter)
{
    Fixture fixture;
    fixture.files = { fixture.write("1.json", blockAds) };
    ASSERT_TRUE(fixture.reload("com.vorlet.net.dns"));
    fixture.files = {};
    EXPECT_TRUE(fixture.reload("com.vorlet.net.dns"));
    EXPECT_FALSE(storeHolds(fixture.paths.filterStore(), "com.vorlet.net.dns"));
    // Nothing to remove is no failure either.
    EXPECT_TRUE(fixture.reload("com.vorlet.net.custom"));
}

TEST(FilterStoreWebKit, OnlyTheNewestOfOverlappingReloadsIsSaved)
{
    Fixture fixture;
    fixture.files = { fixture.write("1.json", blockAds) };
    fixture.manager.reload("com.vorlet.net.adult");
    fixture.files = { fixture.write("2.json", hideBanners) };
    EXPECT_TRUE(fixture.reload("com.vorlet.net.adult")); // clears `finished`, then waits for both
    ASSERT_EQ(fixture.finished.size(), 2u);
    EXPECT_FALSE(fixture.finished[0].second) << "the older reload was saved after all";
    EXPECT_TRUE(storeHolds(fixture.paths.filterStore(), "com.vorlet.net.adult"));
}

// A list switched on is in the store once its rules are written, before any
// later change or refresh would reload the blockers again.
TEST(FilterStoreWebKit, SwitchedOnListReachesTheStoreAtOnce)
{
    struct World : velmora::testing::UpdatesFixture {
        void TestBody() override { }
    } world;
    auto manager = std::make_shared<FilterStoreBlockerManager>(world.paths,
        [&](std::string_view identifier) { return blockerSources(identifier, world.paths, *world.userDefaults, *world.bundle); });
    AppServices services(world.paths, world.userDefaults, std::make_shared<MemoryKeychain>(),
        std::make_shared<Downloader>(), manager, world.bundle, "16.4");
    world.setResource(CatalogueKind::category, { { "general", { world.item(1, "/ads.txt") } } });
    world.setResource(CatalogueKind::regional, {});
    velmora::testing::RecordingScreen screen;
    auto controller = CatalogueController::create(CatalogueKind::category, services, screen);
    controller->loadRuleLists();
    controller->toggleRule(0, 0);
    ASSERT_TRUE(runMainQueueUntil([&] { return !controller->isBusy() && manager->pendingReloads() == 0; }, std::chrono::seconds(120)));
    EXPECT_TRUE(controller->item(0, 0)->open);
    EXPECT_TRUE(storeHolds(world.paths.filterStore(), "com.vorlet.net.general"));
}

} // namespace
} // namespace velmora
