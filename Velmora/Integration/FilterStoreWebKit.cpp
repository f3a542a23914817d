// The content-blocker manager against WebKitGTK's real filter store: merged
// lists compile, a list WebKit refuses is found and left out, a crashing
// compiler or a full disk leaves the last good filter, and an extension
// nothing feeds loses its filter. No display is needed.
#include "Velmora/Platform/ContentBlockerManager.h"
#include "Velmora/Platform/MainQueue.h"
#include "Velmora/Updates/CatalogueController.h"
#include "Velmora/Updates/ExtensionFeeds.h"
#include "Velmora/Updates/UpdatesTestSupport.h"

#include "Velmora/Platform/FilterCompiler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace velmora {
namespace {

// The process id keeps parallel runs apart and the test name keeps tests apart; remove_all clears
// what an earlier process with the same id left. Call it only while a test runs, since
// current_test_info() is null otherwise.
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
    // The load is asynchronous and its callback writes into `outcome` on this stack frame, so the
    // function runs the main queue until the callback has set `done`.
    webkit_user_content_filter_store_load(store, identifier.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // A lambda that captures nothing converts to the C callback type, so its state has to
            // come through the data pointer.
            auto* outcome = static_cast<Outcome*>(data);
            // The result is null when the load fails, which is read as "not held"; the error
            // itself is dropped. A filter that is returned belongs to the caller and has to be
            // released.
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

// A manager with its own folder and a record of what it reported. The manager is declared last
// because it is built from `paths` and its callbacks use the members above it; it is also
// destroyed first. Those callbacks hold `this`, so a Fixture must stay where it was created.
struct Fixture {
    std::filesystem::path folder = freshFolder();
    AppPaths paths = AppPaths::underFolder(folder);
    std::vector<std::filesystem::path> files;
    std::vector<std::pair<std::string, bool>> finished;
    std::vector<ReloadReport> reports;
    FilterStoreBlockerManager manager;

    explicit Fixture(std::filesystem::path compiler = {})
        : manager(paths, [this](std::string_view) {
            // The sources are built from `files` whenever the manager asks, so a test changes a
            // blocker's input by assigning `files` before a reload. The identifier is ignored:
            // every blocker gets the same lists. A list is named after its file, so Broken.json
            // appears as "Broken" in the messages.
            BlockerSources sources;
            for (const auto& file : files)
                sources.lists.push_back({ file.stem().string(), file, {} });
            return sources;
        }, std::move(compiler))
    {
        // Two observers record the same reloads: `finished` holds identifier and result, `reports`
        // the failure text and the lists left out.
        manager.setReloadObserver([this](const std::string& identifier, bool saved) { finished.emplace_back(identifier, saved); });
        manager.addReloadObserver([this](const ReloadReport& report) { reports.push_back(report); });
    }
    std::filesystem::path write(const std::string& name, const std::string& json)
    {
        auto file = folder / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is used.
        std::ofstream(file) << json;
        return file;
    }
    // Runs one reload to its end and tells whether the last one finished was saved; false when
    // none finished. Both records are cleared first, so afterwards they describe this call, plus
    // any earlier reload that was still pending.
    bool reload(const std::string& identifier)
    {
        finished.clear();
        reports.clear();
        manager.reload(identifier);
        EXPECT_TRUE(runMainQueueUntil([&] { return manager.pendingReloads() == 0; }, std::chrono::seconds(120)));
        return !finished.empty() && finished.back().second;
    }
};

// In a raw string both backslashes reach the JSON parser, which turns them into one, so the
// pattern is ads\.example with a literal dot.
const char* blockAds = R"([{"trigger":{"url-filter":"ads\\.example"},"action":{"type":"block"}}])";
const char* hideBanners = R"([{"trigger":{"url-filter":".*","if-domain":["*news.example"]},"action":{"type":"css-display-none","selector":".banner"}}])";

TEST(FilterStoreWebKit, MergedListsCompileIntoTheStore)
{
    Fixture fixture;
    fixture.files = { fixture.write("1.json", blockAds), fixture.write("2.json", hideBanners) };
    ASSERT_TRUE(fixture.reload("com.vorlet.net.general"));
    EXPECT_TRUE(storeHolds(fixture.paths.filterStore(), "com.vorlet.net.general"));
    // Only the identifier that was reloaded gets a filter, although the sources are the same for
    // all.
    EXPECT_FALSE(storeHolds(fixture.paths.filterStore(), "com.vorlet.net.trackers"));
}

TEST(FilterStoreWebKit, RefusedFilterKeepsTheLastGoodOne)
{
    Fixture fixture;
    fixture.files = { fixture.write("1.json", blockAds) };
    // Without a first filter in the store, the check at the end could not tell "kept" from "never
    // there".
    ASSERT_TRUE(fixture.reload("com.vorlet.net.trackers"));
    // WebKit refuses an unsupported action type.
    fixture.files = { fixture.write("1.json", R"([{"trigger":{"url-filter":"x"},"action":{"type":"explode"}}])") };
    EXPECT_FALSE(fixture.reload("com.vorlet.net.trackers"));
    EXPECT_TRUE(storeHolds(fixture.paths.filterStore(), "com.vorlet.net.trackers"));
}

// The stored file's raw bytes. Comparing them shows whether a filter was replaced, where
// storeHolds() tells only that one exists.
std::string storedFilter(const AppPaths& paths, const std::string& identifier)
{
    return velmora::testing::readFile(paths.filterStore() / ("ContentRuleList-" + identifier));
}

TEST(FilterStoreWebKit, RefusedListIsNamedAndTheBlockerCompiledWithoutIt)
{
    Fixture fixture;
    // Four entries, of which the third has the unsupported action.
    std::string bad = R"([{"trigger":{"url-filter":"a"},"action":{"type":"block"}},{"trigger":{"url-filter":"b"},"action":{"type":"block"}},)"
                      R"({"trigger":{"url-filter":"c"},"action":{"type":"explode"}},{"trigger":{"url-filter":"d"},"action":{"type":"block"}}])";
    fixture.files = { fixture.write("Ads.json", blockAds), fixture.write("Broken.json", bad), fixture.write("Hiding.json", hideBanners) };
    ASSERT_TRUE(fixture.reload("com.vorlet.net.general"));
    ASSERT_EQ(fixture.reports.size(), 1u);
    // The entry is counted from 1 within its own list, not within the merged one: after the single
    // entry of Ads, the refused entry is the fourth overall but is reported as entry 3 of Broken.
    EXPECT_EQ(fixture.reports[0].leftOut, (std::vector<std::string> { "WebKit refused entry 3 of list Broken: Invalid action type." }));
    // Read now, because the next reload writes to the same file.
    std::string withoutIt = storedFilter(fixture.paths, "com.vorlet.net.general");
    EXPECT_TRUE(storeHolds(fixture.paths.filterStore(), "com.vorlet.net.general"));
    // The same filter as the two good lists alone.
    fixture.files = { fixture.folder / "Ads.json", fixture.folder / "Hiding.json" };
    ASSERT_TRUE(fixture.reload("com.vorlet.net.general"));
    // reload() cleared the reports, so index 0 is the second reload.
    EXPECT_TRUE(fixture.reports[0].leftOut.empty());
    EXPECT_EQ(storedFilter(fixture.paths, "com.vorlet.net.general"), withoutIt);
    // No staging folder is left.
    for (const auto& entry : std::filesystem::directory_iterator(fixture.paths.filterStore()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(stagingPrefix)) << entry.path();
}

TEST(FilterStoreWebKit, ACrashingCompilerIsAFailedReloadAndTheLastGoodFilterStays)
{
    Fixture good;
    good.files = { good.write("1.json", blockAds) };
    ASSERT_TRUE(good.reload("com.vorlet.net.trackers"));
    std::string before = storedFilter(good.paths, "com.vorlet.net.trackers");

    // A compiler that aborts as WebKit's may: this process lives on.
    auto aborting = good.folder / "aborting-compiler";
    // The script reads all its input before it aborts itself, so the process feeding it meets a
    // crash and not a closed pipe.
    std::ofstream(aborting) << "#!/bin/sh\ncat >/dev/null\nkill -ABRT $$\n";
    // A newly written file is not executable, and the script has to be started as a program.
    std::filesystem::permissions(aborting, std::filesystem::perms::owner_all);
    // The list differs from the one already compiled, so a filter saved by mistake would change
    // the stored bytes.
    good.files = { good.write("1.json", hideBanners) };
    // A second manager on the same paths, and so on the same store, with the script as its
    // compiler. Its callback refers to `good`, which therefore has to outlive it.
    FilterStoreBlockerManager crashing(good.paths, [&](std::string_view) {
        return BlockerSources { { { "1", good.files[0], {} } }, {} };
    }, aborting);
    std::vector<ReloadReport> reports;
    crashing.addReloadObserver([&](const ReloadReport& report) { reports.push_back(report); });
    crashing.reload("com.vorlet.net.trackers");
    ASSERT_TRUE(runMainQueueUntil([&] { return crashing.pendingReloads() == 0; }, std::chrono::seconds(60)));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].saved);
    // The signal is named in the failure, which tells a crash from a filter that WebKit refused.
    EXPECT_EQ(reports[0].failure, "WebKit's compiler crashed (Aborted)");
    EXPECT_EQ(storedFilter(good.paths, "com.vorlet.net.trackers"), before);
    EXPECT_TRUE(storeHolds(good.paths.filterStore(), "com.vorlet.net.trackers"));
}

TEST(FilterStoreWebKit, StagingLeftByAKilledCompileIsRemovedAtTheNextStart)
{
    auto folder = freshFolder();
    AppPaths paths = AppPaths::underFolder(folder);
    auto stale = paths.filterStore() / (std::string(stagingPrefix) + "4242");
    auto current = paths.filterStore() / (std::string(stagingPrefix) + "4243");
    velmora::testing::writeFile(stale / "ContentRuleList-com.vorlet.net.general", std::string(1000, 'x'));
    velmora::testing::writeFile(current / "ContentRuleList-com.vorlet.net.general", "x");
    // Set after the files are written, since creating a file in a folder renews the folder's
    // modification time.
    std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    // Constructing the manager is what removes old staging folders; no reload follows, so the
    // source callback can be empty. The folder aged five minutes goes and the one just written
    // stays, so age decides and not the name.
    FilterStoreBlockerManager manager(paths, {});
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(current)) << "a compile that may still run keeps its folder";
}

// The disk fills while WebKit compiles: the store is a small tmpfs of its
// own, in a mount namespace of this test process (and its children).
TEST(FilterStoreWebKit, AFullDiskKeepsTheLastGoodFilter)
{
    Fixture fixture;
    // The mount needs an existing folder to be placed on.
    std::filesystem::create_directories(fixture.paths.filterStore());
    // The order matters: first a mount namespace of its own, then private propagation for the
    // whole tree, and only then the mount, which would otherwise show up outside this process.
    // These calls need privileges, so the test is skipped where they are refused.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount("tmpfs", fixture.paths.filterStore().c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    fixture.files = { fixture.write("1.json", blockAds) };
    ASSERT_TRUE(fixture.reload("com.vorlet.net.dns"));
    std::string before = storedFilter(fixture.paths, "com.vorlet.net.dns");
    ASSERT_FALSE(before.empty());

    // Leave 16 KiB free, then compile a list whose filter needs far more.
    struct statvfs info {};
    ASSERT_EQ(statvfs(fixture.paths.filterStore().c_str(), &info), 0);
    // Blocks open to ordinary users times the block size, in bytes.
    std::size_t free = info.f_bavail * info.f_frsize;
    // Keeps the unsigned subtraction below from wrapping around. With 1,000,000 bytes free, the
    // filler takes 983,616 and leaves 16,384.
    ASSERT_GT(free, 64u << 10);
    velmora::testing::writeFile(fixture.paths.filterStore() / "filler", std::string(free - (16 << 10), 'f'));
    // 3000 rules with a pattern each, such as ^https?://tracker7\.example/. dump() adds the
    // escaping that JSON needs.
    nlohmann::json many = nlohmann::json::array();
    for (int i = 0; i < 3000; ++i)
        many.push_back({ { "trigger", { { "url-filter", "^https?://tracker" + std::to_string(i) + "\\.example/" } } }, { "action", { { "type", "block" } } } });
    fixture.files = { fixture.write("1.json", many.dump()) };
    EXPECT_FALSE(fixture.reload("com.vorlet.net.dns"));
    ASSERT_EQ(fixture.reports.size(), 1u);
    // The reason has to name the full disk, not just report a failed compile.
    EXPECT_EQ(fixture.reports[0].failure, "no space left on the disk");
    EXPECT_EQ(storedFilter(fixture.paths, "com.vorlet.net.dns"), before);
    EXPECT_TRUE(storeHolds(fixture.paths.filterStore(), "com.vorlet.net.dns"));
    // A lazy unmount, which works even while something still has the store open.
    umount2(fixture.paths.filterStore().c_str(), MNT_DETACH);
}

TEST(FilterStoreWebKit, ExtensionWithoutEntriesLosesItsFilter)
{
    Fixture fixture;
    fixture.files = { fixture.write("1.json", blockAds) };
    ASSERT_TRUE(fixture.reload("com.vorlet.net.dns"));
    fixture.files = {};
    // Removing the filter of an extension without lists counts as a successful reload.
    EXPECT_TRUE(fixture.reload("com.vorlet.net.dns"));
    EXPECT_FALSE(storeHolds(fixture.paths.filterStore(), "com.vorlet.net.dns"));
    // Nothing to remove is no failure either.
    EXPECT_TRUE(fixture.reload("com.vorlet.net.custom"));
}

TEST(FilterStoreWebKit, OnlyTheNewestOfOverlappingReloadsIsSaved)
{
    Fixture fixture;
    fixture.files = { fixture.write("1.json", blockAds) };
    // Called on the manager directly, which does not wait, so this reload is still pending when
    // the next one starts.
    fixture.manager.reload("com.vorlet.net.adult");
    fixture.files = { fixture.write("2.json", hideBanners) };
    EXPECT_TRUE(fixture.reload("com.vorlet.net.adult")); // clears `finished`, then waits for both
    // The replaced reload is reported too, first and as not saved; dropping its report would leave
    // an observer waiting.
    ASSERT_EQ(fixture.finished.size(), 2u);
    EXPECT_FALSE(fixture.finished[0].second) << "the older reload was saved after all";
    EXPECT_TRUE(storeHolds(fixture.paths.filterStore(), "com.vorlet.net.adult"));
}

// A list switched on is in the store once its rules are written, before any
// later change or refresh would reload the blockers again.
TEST(FilterStoreWebKit, SwitchedOnListReachesTheStoreAtOnce)
{
    // The empty TestBody makes the test fixture a concrete class, so it can be used as a plain
    // object inside this test. GoogleTest does not call SetUp or TearDown on such an object.
    struct World : velmora::testing::UpdatesFixture {
        void TestBody() override { }
    } world;
    // The real source lookup is used here, so the switch has to pass through user defaults and
    // files to reach the blocker. The test keeps its own pointer to the manager that the services
    // use, to watch its pending reloads.
    auto manager = std::make_shared<FilterStoreBlockerManager>(world.paths,
        [&](std::string_view identifier) { return blockerSources(identifier, world.paths, *world.userDefaults, *world.bundle); });
    AppServices services(world.paths, world.userDefaults, std::make_shared<MemoryKeychain>(),
        std::make_shared<Downloader>(), manager, world.bundle, "16.4");
    // One list in "general" and an empty regional catalogue, so the switch at group 0, row 0 is
    // the only one there is.
    world.setResource(CatalogueKind::category, { { "general", { world.item(1, "/ads.txt") } } });
    world.setResource(CatalogueKind::regional, {});
    velmora::testing::RecordingScreen screen;
    auto controller = CatalogueController::create(CatalogueKind::category, services, screen);
    // Loading comes first, because the positions given to toggleRule() refer to the loaded
    // catalogue.
    controller->loadRuleLists();
    controller->toggleRule(0, 0);
    // Both conditions are needed: the controller's own work and the compile it starts end
    // separately, and the store is complete only after the second.
    ASSERT_TRUE(runMainQueueUntil([&] { return !controller->isBusy() && manager->pendingReloads() == 0; }, std::chrono::seconds(120)));
    EXPECT_TRUE(controller->item(0, 0)->open);
    EXPECT_TRUE(storeHolds(world.paths.filterStore(), "com.vorlet.net.general"));
}

} // namespace
} // namespace velmora
