/*
 * Runs refreshes against the fixture's test server and checks what the callbacks report, how often
 * each address was requested, and which files and switches are left. Callbacks arrive on the main
 * queue, so the tests must run that queue until the awaited result is in. The request counts show
 * what results alone cannot: that a second request joined the first, or that a fresh list was left
 * alone. The refresher is tested directly first, then through the schedule and the catalogue
 * screen's controller.
 */
#include "Velmora/Updates/ListRefresher.h"

#include "Velmora/Updates/CatalogueController.h"
#include "Velmora/Updates/DueRefreshSchedule.h"
#include "Velmora/Updates/UpdatesTestSupport.h"

namespace velmora {
namespace {

using testing::RecordingScreen;
using testing::UpdatesFixture;
using testing::writeFile;
using Events = std::vector<std::string>;
using namespace std::chrono_literals;

// Stores three lists that end differently: list 1 downloads, list 2's address answers with an
// error, and list 3 is off and must never be fetched.
struct RefresherTest : UpdatesFixture {
    RefresherTest()
    {
        setStored(CatalogueKind::category,
            { { "general", { item(1, "/ads.txt", true), item(2, "/gone.txt", true), item(3, "/track.txt") } } });
    }
    // Makes a list's text look downloaded `age` ago.
    void downloadedAgo(std::int64_t id, const std::string& text, std::chrono::seconds age)
    {
        auto file = UpdatePipeline::textFile(paths, id);
        writeFile(file, text);
        // Must follow the write, which sets the time to the present. No rules file is needed, as
        // the due check looks only at the text file.
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - age);
    }
};

TEST_F(RefresherTest, RequestsWhileARefreshRunsJoinItOrWaitForIt)
{
    auto refresher = ListRefresher::shared(*services);
    EXPECT_EQ(refresher, ListRefresher::shared(*services)) << "one refresher per folder";
    std::vector<std::string> ends;
    Events firstLists, joinedLists;
    refresher->refresh(ListRefresher::Scope::switchedOn,
        [&](const SafariRuleItem& item, bool ok) { firstLists.push_back(std::to_string(item.id) + (ok ? ":ok" : ":failed")); },
        [&](const ListRefresher::Result& r) { ends.push_back("first " + std::to_string(r.succeeded) + "/" + std::to_string(r.failed)); });
    // A refresh ends only on a later turn of the main queue, which this test has not run yet. The
    // two requests below therefore surely arrive while the first refresh is still running.
    EXPECT_TRUE(refresher->isRunning());
    // The other screen's refresh button: joins, nothing is fetched twice.
    refresher->refresh(ListRefresher::Scope::switchedOn,
        [&](const SafariRuleItem& item, bool) { joinedLists.push_back(std::to_string(item.id)); },
        [&](const ListRefresher::Result& r) { ends.push_back("joined " + std::to_string(r.succeeded) + "/" + std::to_string(r.failed)); });
    // The hourly refresh: waits, then finds nothing due.
    refresher->refresh(ListRefresher::Scope::due, {},
        [&](const ListRefresher::Result& r) { ends.push_back("due " + std::to_string(r.succeeded) + "/" + std::to_string(r.failed)); });
    ASSERT_TRUE(runMainQueueUntil([&] { return ends.size() == 3; }, 20s));
    // Requests of one run hear of its end in the order they were made, so "first" comes before
    // "joined"; the due refresh starts only after both.
    EXPECT_EQ(ends, (std::vector<std::string> { "first 1/1", "joined 1/1", "due 0/1" }))
        << "the due refresh retries only the list that failed";
    // The lists are refreshed side by side and may finish in either order.
    std::sort(firstLists.begin(), firstLists.end());
    EXPECT_EQ(firstLists, (Events { "1:ok", "2:failed" }));
    EXPECT_EQ(joinedLists.size(), 2u);
    EXPECT_EQ(server.requests("/ads.txt"), 1);
    // Once from the shared refresh and once from the due one: the failed download left no text
    // file, so list 2 is still due, while list 1's new text is not.
    EXPECT_EQ(server.requests("/gone.txt"), 2);
    EXPECT_EQ(server.requests("/track.txt"), 0) << "list 3 is off";
    EXPECT_FALSE(refresher->isRunning());
}

TEST_F(RefresherTest, DueRefreshLeavesFreshListsAlone)
{
    setStored(CatalogueKind::category, { { "general", { item(1, "/ads.txt", true), item(3, "/track.txt", true) } } });
    setStored(CatalogueKind::regional, { { "europe", { item(200, "/local.txt", true), item(201, "/local.txt", false) } } });
    downloadedAgo(1, "! Expires: 2 days\n||old.example^\n", 1h);      // fresh
    downloadedAgo(3, "! Expires: 12 hours\n||old.example^\n", 13h);   // expired
    // 200 was never downloaded; 201 is off.
    auto refresher = ListRefresher::shared(*services);
    std::vector<std::int64_t> due;
    // Asking for the work list starts nothing, so the selection can be checked before the refresh
    // makes any request.
    for (const SafariRuleItem& item : refresher->workList(ListRefresher::Scope::due))
        due.push_back(item.id);
    // Category lists come before regional ones. List 1 is 1h old with a period of 48h, list 3 is
    // 13h old with one of 12h, and list 200 has no text file.
    EXPECT_EQ(due, (std::vector<std::int64_t> { 3, 200 }));

    std::optional<ListRefresher::Result> result;
    refresher->refresh(ListRefresher::Scope::due, {}, [&](const ListRefresher::Result& r) { result = r; });
    ASSERT_TRUE(runMainQueueUntil([&] { return result.has_value(); }, 20s));
    EXPECT_EQ(result->succeeded, 2);
    EXPECT_EQ(server.requests("/ads.txt"), 0);
    EXPECT_EQ(server.requests("/track.txt"), 1);
    // The old text is still there, so list 1 was not rewritten either.
    EXPECT_EQ(testing::readFile(UpdatePipeline::textFile(paths, 1)), "! Expires: 2 days\n||old.example^\n");
    EXPECT_TRUE(refresher->workList(ListRefresher::Scope::due).empty()) << "just refreshed";
}

TEST_F(RefresherTest, ScheduleRefreshesDueListsAtStartAndReloadsAfterAnUpdate)
{
    downloadedAgo(2, "! Expires: 1 day\n||old.example^\n", 1h); // fresh, though its server is gone
    {
        DueRefreshSchedule schedule(*services);
        // The schedule starts its first refresh while it is being constructed.
        EXPECT_EQ(schedule.started(), 1);
        ASSERT_TRUE(runMainQueueUntil([&] { return schedule.finished() == 1; }, 20s));
        EXPECT_EQ(server.requests("/ads.txt"), 1) << "never downloaded, so due";
        EXPECT_EQ(server.requests("/gone.txt"), 0);
        EXPECT_EQ(blockers->reloads().size(), 8u);
        // The next turn finds nothing due: nothing fetched, nothing reloaded.
        blockers->clearReloads();
        schedule.refreshNow();
        ASSERT_TRUE(runMainQueueUntil([&] { return schedule.finished() == 2; }, 20s));
        // The total still stands at the one request of the first turn.
        EXPECT_EQ(server.totalRequests(), 1);
        EXPECT_TRUE(blockers->reloads().empty());
        // Left unfinished on purpose: the block ends and destroys the schedule before the main
        // queue runs again. The work in flight holds the refresher, so the refresh can still end.
        schedule.refreshNow();
    }
    settle(); // a refresh outliving its schedule ends without it
}

// A list whose server trickles it for hours (every limit of the downloader
// far off): only a cancellation ends its refresh in time.
struct CancelledRefreshTest : RefresherTest {
    CancelledRefreshTest()
    {
        server.route("/endless.txt", testing::Response::trickling(std::string(1 << 20, '!'), 20ms));
        patient.emplace(paths, userDefaults, std::make_shared<MemoryKeychain>(),
            std::make_shared<Downloader>(Downloader::Options { std::chrono::seconds(600), 8u << 20, std::chrono::seconds(3600) }),
            blockers, bundle, "16.4.1");
        setStored(CatalogueKind::category, { { "general", { item(1, "/ads.txt", true), item(5, "/endless.txt", true) } } });
    }
    // Returns with list 1 finished and list 5 in flight, the state both tests below start from. A
    // function that returns a value cannot use ASSERT, so if the wait fails the test still goes
    // on.
    std::shared_ptr<ListRefresher> startRefresh()
    {
        // Nothing has asked for this folder's refresher yet, so it is made with the patient
        // downloader. A live one with the same user defaults and blocker manager would be returned
        // instead, whatever its downloader.
        auto refresher = ListRefresher::shared(*patient);
        refresher->refresh(ListRefresher::Scope::switchedOn,
            [&](const SafariRuleItem& item, bool ok) { finished.push_back(std::to_string(item.id) + (ok ? ":ok" : ":failed")); },
            [&](const ListRefresher::Result& r) { result = r; });
        // List 1 is done, list 5 trickles.
        EXPECT_TRUE(runMainQueueUntil([&] { return server.requests("/endless.txt") == 1 && finished == Events { "1:ok" }; }));
        return refresher;
    }
    std::vector<std::string> failures() const
    {
        // Call only once the refresh has ended: `result` is empty until then and is read here
        // without a check.
        std::vector<std::string> texts;
        for (const ListFailure& failure : result->failures)
            texts.push_back(failure.text());
        return texts;
    }
    std::optional<AppServices> patient;
    Events finished;
    std::optional<ListRefresher::Result> result;
};

TEST_F(CancelledRefreshTest, QuittingCancelsTheRefreshRunningAndTheOneWaiting)
{
    auto refresher = startRefresh();
    std::optional<ListRefresher::Result> waited;
    refresher->refresh(ListRefresher::Scope::due, {}, [&](const ListRefresher::Result& r) { waited = r; });
    // The running refresh has its downloads cancelled now. The waiting one has none yet and is
    // only marked; when it starts, each of its lists gets a cancellable that is already cancelled,
    // so list 5, still due, fails without a request.
    refresher->cancel();
    ASSERT_TRUE(runMainQueueUntil([&] { return result && waited; }));
    // The refresher drops the running refresh before it calls the done callbacks, so this already
    // holds once `waited` is set.
    EXPECT_FALSE(refresher->isRunning());
    EXPECT_EQ(result->succeeded, 1);
    EXPECT_EQ(failures(), std::vector<std::string> { "List 5: the update was cancelled" });
    EXPECT_FALSE(std::filesystem::exists(UpdatePipeline::textFile(paths, 5)));
    EXPECT_FALSE(std::filesystem::exists(UpdatePipeline::rulesFile(paths, 5)));
    // The waiting refresh ran cancelled: nothing fetched again, nothing counted as done.
    EXPECT_EQ(waited->succeeded, 0);
    EXPECT_EQ(server.requests("/endless.txt"), 1);
    EXPECT_TRUE((*stored(CatalogueKind::category))[0].list[1].open) << "a cancelled refresh changes no switch";
}

TEST_F(CancelledRefreshTest, AListSwitchedOffStopsItsDownloadAndTheRestGoesOn)
{
    auto refresher = startRefresh();
    // The stored switch decides the outcome when list 5 ends. Were it still on there, the failure
    // would read "the update was cancelled" and the refresher would not remove the list's files.
    setStored(CatalogueKind::category, { { "general", { item(1, "/ads.txt", true), item(5, "/endless.txt", false) } } });
    refresher->cancelList(5);
    refresher->cancelList(77); // in no refresh: nothing happens
    ASSERT_TRUE(runMainQueueUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->succeeded, 1);
    EXPECT_EQ(failures(), std::vector<std::string> { "List 5: switched off during the update" });
    // List 1 had finished before the switch was changed, and keeps its files.
    EXPECT_TRUE(std::filesystem::exists(UpdatePipeline::rulesFile(paths, 1)));
    EXPECT_FALSE(std::filesystem::exists(UpdatePipeline::textFile(paths, 5)));
}

// --- First start ---

struct FirstStartTest : UpdatesFixture {
    RecordingScreen screen;
    std::shared_ptr<CatalogueController> controller;

    // Only the shipped resources are set and no catalogue is stored, which is what makes this a
    // first start.
    FirstStartTest()
    {
        // Shipped switched on: 1 and 3 (3's server is gone); 2 off.
        setResource(CatalogueKind::category,
            { { "general", { item(1, "/ads.txt", true), item(2, "/local.txt"), item(99, "") } },
                { "trackers", { item(3, "/gone.txt", true), item(4, "/track.txt", true) } } });
        setResource(CatalogueKind::regional, { { "europe", { item(200, "/local.txt") } } });
        blockers->setAllStates(true);
    }
    // Each call makes a new controller over the same folder and user defaults, so a second call
    // acts as the next launch. A failed ASSERT here leaves only this helper, not the test that
    // called it.
    void start()
    {
        controller = CatalogueController::create(CatalogueKind::category, *services, screen);
        controller->viewDidLoad();
        ASSERT_TRUE(runMainQueueUntil([&] { return !controller->isBusy(); }, 20s));
        settle();
    }
};

TEST_F(FirstStartTest, InstallsWhatShowsOnAndSwitchesOffWhatCouldNotBe)
{
    start();
    for (std::int64_t id : { 1, 4 })
        EXPECT_TRUE(std::filesystem::exists(UpdatePipeline::rulesFile(paths, id))) << id;
    EXPECT_EQ(server.requests("/local.txt"), 0) << "lists shipped off stay off";
    EXPECT_TRUE(screen.saw("loading"));
    // Lists 1 and 4 make up the two that are up to date; list 3 is the failure, named with the
    // server's status.
    EXPECT_TRUE(screen.saw("success:2 filter lists are up to date.\nOne filter list could not be updated.\nList 3: HTTP 404:4")) << ::testing::PrintToString(screen.events);
    // The list that could not be installed shows off, and the stored copy says so.
    EXPECT_TRUE(screen.saw("row:1:0"));
    // Items are addressed by group, then row: (1, 0) is list 3, (0, 0) is list 1 and (1, 1) is
    // list 4.
    EXPECT_FALSE(controller->item(1, 0)->open);
    EXPECT_TRUE(controller->item(0, 0)->open);
    EXPECT_TRUE(controller->item(1, 1)->open);
    auto saved = stored(CatalogueKind::category);
    ASSERT_TRUE(saved);
    // Compares the whole catalogue, so a switch changed on the screen but not saved, or the
    // reverse, fails here.
    EXPECT_EQ(*saved, controller->ruleLists());
    EXPECT_EQ(blockers->reloads().size(), 8u);

    // The next start finds everything that shows on in effect: no download.
    screen.events.clear();
    // Taken after the first start, so equal totals mean the second one fetched nothing. List 3 is
    // not tried again, because it is now stored as off.
    int requests = server.totalRequests();
    start();
    EXPECT_EQ(server.totalRequests(), requests);
    EXPECT_FALSE(screen.saw("loading"));
}

TEST_F(FirstStartTest, NothingShippedOnMeansNothingToInstall)
{
    // Replaces the constructor's category resource: list 1 has no files here either, but it is
    // shipped off, so nothing has to be installed.
    setResource(CatalogueKind::category, { { "general", { item(1, "/ads.txt"), item(99, "") } } });
    start();
    EXPECT_EQ(server.totalRequests(), 0);
    EXPECT_FALSE(screen.saw("loading"));
    EXPECT_FALSE(stored(CatalogueKind::category)) << "a catalogue only read stays unstored";
}

} // namespace
} // namespace velmora
