/*
 * Runs the controller against a local server, in-memory settings, a recording blocker manager and
 * a recording screen, and compares the order of what the screen was told. Most tests load a
 * catalogue with open(), trigger one action, run the main queue until the controller is idle and
 * then look at events, files, stored catalogues and reloads. Completions arrive through the main
 * queue, so a test that does not run it sees only what happened inside the call. Screen events are
 * cleared between steps so that each comparison covers one step.
 */
#include "Velmora/Updates/CatalogueController.h"

#include "Velmora/Platform/BlockerIdentifiers.h"

#include "Velmora/Updates/UpdatesTestSupport.h"

namespace velmora {
namespace {

using testing::RecordingScreen;
using testing::UpdatesFixture;
using testing::readFile;
using testing::writeFile;
using Events = std::vector<std::string>;

// Compared with the recorded reloads as a whole, so the order counts as well as the names.
const Events allReloads { "com.vorlet.net.general", "com.vorlet.net.trackers", "com.vorlet.net.annoyances",
    "com.vorlet.net.mobileWebsites", "com.vorlet.net.adult", "com.vorlet.net.dns", "com.vorlet.net.regional",
    "com.vorlet.net.custom" };

// Holds the controller as the screen would. Dropping or replacing this pointer ends the
// controller, since its completions keep only weak pointers.
struct ControllerTest : UpdatesFixture {
    RecordingScreen screen;
    std::shared_ptr<CatalogueController> controller;

    ControllerTest()
    {
        // List 1 ships switched on and the others off. The path of list 2 is answered with 404,
        // which gives the tests their failing download.
        setResource(CatalogueKind::category,
            { { "general", { item(1, "/ads.txt", true), item(2, "/gone.txt"), item(99, "") } },
                { "trackers", { item(3, "/track.txt") } } });
        setResource(CatalogueKind::regional, { { "europe", { item(200, "/local.txt"), item(201, "/latin1.txt") } } });
    }
    std::shared_ptr<CatalogueController> open(CatalogueKind kind = CatalogueKind::category)
    {
        controller = CatalogueController::create(kind, *services, screen);
        // Only the load is run, not viewDidLoad, so no state check and no install of switched-on
        // lists mixes into the test. The table event of the load is then cleared.
        controller->loadRuleLists();
        screen.events.clear();
        return controller;
    }
    void waitUntilIdle()
    {
        // Being idle covers downloads and conversions only; settle() then lets remaining queue
        // work run. A failed ASSERT here leaves this helper but not the calling test.
        ASSERT_TRUE(runMainQueueUntil([&] { return !controller->isBusy(); }, std::chrono::seconds(20)));
        settle();
    }
};

// --- Switching one list ---

TEST_F(ControllerTest, SwitchOnDownloadsConvertsStoresAndReloadsFirst)
{
    open();
    controller->toggleRule(1, 0); // trackers: list 3
    // The reload is asked for before the list is converted.
    EXPECT_EQ(blockers->reloads(), allReloads);
    // The main queue has not run yet, so this is what the call itself did: the overlay is up and
    // nothing has been switched.
    EXPECT_EQ(screen.events, (Events { "loading" }));
    waitUntilIdle();
    // A successful switch-on gives no message; the row's own reload is the only sign.
    EXPECT_EQ(screen.events, (Events { "loading", "hide", "row:1:0" }));
    EXPECT_TRUE(controller->item(1, 0)->open);
    EXPECT_EQ(readFile(paths.files() / "3.txt"), testing::listFor("track.example"));
    EXPECT_TRUE(std::filesystem::exists(paths.container() / "3.json"));
    auto saved = stored(CatalogueKind::category);
    ASSERT_TRUE(saved);
    EXPECT_TRUE((*saved)[1].list[0].open);
    EXPECT_FALSE(stored(CatalogueKind::regional)) << "only this screen's catalogue is stored";
}

// A switch-on can fail in the download or in the conversion. Each has its own message, and both
// must end with the overlay gone, the row reloaded and the list off.
TEST_F(ControllerTest, FailedSwitchOnShowsItsMessageAndLeavesTheListOff)
{
    struct Case {
        const char* what;
        int section, row;
        std::function<void(ControllerTest&)> prepare;
        std::string message;
    };
    // The first case needs no preparation, as list 2 already answers 404. The second puts a plain
    // file where the container directory belongs, so the download succeeds and writing the rules
    // fails.
    const Case cases[] = {
        { "HTTP 404", 0, 1, [](ControllerTest&) { }, "The filter list could not be downloaded.\nList 2: HTTP 404" },
        { "container unusable", 1, 0, [](ControllerTest& t) { writeFile(t.paths.container(), "a file"); },
            "The filter list could not be converted.\nList 3: its rules cannot be written into " + paths.container().string() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        c.prepare(*this);
        controller->toggleRule(c.section, c.row);
        waitUntilIdle();
        // The row is given its list again: its switch shows off.
        std::string row = "row:" + std::to_string(c.section) + ":" + std::to_string(c.row);
        EXPECT_EQ(screen.events, (Events { "loading", "hide", row, "error:" + c.message + ":4" }));
        EXPECT_FALSE(controller->item(c.section, c.row)->open);
        // Both failure paths return before the save, so no catalogue has been stored at all.
        EXPECT_FALSE(stored(CatalogueKind::category));
    }
}

// Switching off works without waiting: the row, the files, the stored flag and the reloads are all
// checked straight after the call.
TEST_F(ControllerTest, SwitchOffRemovesTheFilesStoresAndReloads)
{
    open();
    // The files are put there by hand, since open() does not install list 1 although it ships
    // switched on.
    writeFile(paths.files() / "1.txt", "text");
    writeFile(paths.container() / "1.json", "[]");
    controller->toggleRule(0, 0);
    EXPECT_EQ(screen.events, (Events { "row:0:0" }));
    EXPECT_FALSE(controller->item(0, 0)->open);
    EXPECT_FALSE(std::filesystem::exists(paths.files() / "1.txt"));
    EXPECT_FALSE(std::filesystem::exists(paths.container() / "1.json"));
    ASSERT_TRUE(stored(CatalogueKind::category));
    EXPECT_FALSE((*stored(CatalogueKind::category))[0].list[0].open);
    EXPECT_EQ(blockers->reloads(), allReloads);

    // Without files: still no message, still stored and reloaded.
    controller->toggleRule(0, 0);
    waitUntilIdle();
    // The recorder still holds the reloads of the two switches before this one. Without clearing,
    // the comparison below would see them too.
    blockers->clearReloads();
    screen.events.clear();
    controller->toggleRule(0, 0);
    EXPECT_EQ(screen.events, (Events { "row:0:0" }));
    EXPECT_EQ(blockers->reloads(), allReloads);
}

TEST_F(ControllerTest, EnableRowShiftsTheSectionsByOne)
{
    open();
    controller->applyBlockerStates(false); // first time: the alert
    ASSERT_TRUE(screen.alert);
    // The first call only sets the flag and raises the alert; it takes this second one to bring
    // the enable row.
    controller->applyBlockerStates(false); // then the enable row
    ASSERT_TRUE(controller->showEnableBlocking());
    screen.events.clear();
    writeFile(paths.container() / "1.json", "[]");
    controller->toggleRule(1, 0); // group 0, row 0: list 1 (on)
    EXPECT_FALSE(controller->ruleLists()[0].list[0].open);
    EXPECT_FALSE(std::filesystem::exists(paths.container() / "1.json"));
    // The event carries the section, not the group: group 0 is section 1 while the enable row
    // shows.
    EXPECT_EQ(screen.events, (Events { "row:1:0" }));
    controller->toggleRule(0, 0); // the enable row switches nothing
    // Section 0 gives group 0 - 1 = -1, which toggleRule turns away before it touches anything, so
    // the events stay as they were.
    EXPECT_EQ(screen.events, (Events { "row:1:0" }));
}

TEST_F(ControllerTest, GoneScreenSeesAndStoresNothing)
{
    open();
    controller->toggleRule(1, 0);
    // This was the last owner, so the controller is destroyed while its download is still to come.
    controller.reset();
    // Waiting for the request shows that the download really went out; settle() then gives its
    // completion the chance to arrive and find no controller.
    ASSERT_TRUE(runMainQueueUntil([&] { return server.requests("/track.txt") > 0; }));
    settle();
    EXPECT_EQ(screen.events, (Events { "loading" }));
    EXPECT_FALSE(stored(CatalogueKind::category));
}

// --- Refresh ---

TEST_F(ControllerTest, RefreshBeforeAnythingIsStoredDoesNothing)
{
    open();
    // open() has loaded the shipped catalogue but stored nothing, and updateAllRules goes by the
    // stored ones. It returns before the overlay, hence no event at all.
    controller->refreshClick();
    settle();
    EXPECT_TRUE(screen.events.empty());
    EXPECT_TRUE(blockers->reloads().empty());
    EXPECT_EQ(server.totalRequests(), 0);
}

TEST_F(ControllerTest, RefreshWithNothingSwitchedOnOnlyReloads)
{
    // Both catalogues are stored with their lists off: the refresh does start, but has nothing to
    // fetch.
    setStored(CatalogueKind::category, { { "general", { item(1, "/ads.txt") } } });
    setStored(CatalogueKind::regional, { { "europe", { item(200, "/local.txt") } } });
    open();
    controller->refreshClick();
    waitUntilIdle();
    // With zero updated and zero failed there is no message, only the overlay coming and going.
    // The blockers are reloaded all the same.
    EXPECT_EQ(screen.events, (Events { "loading", "hide" }));
    EXPECT_EQ(blockers->reloads(), allReloads);
    EXPECT_EQ(server.totalRequests(), 0);
}

TEST_F(ControllerTest, RefreshUpdatesBothStoredCataloguesAndCountsThem)
{
    // Stored copies, not the screen's: list 3 is on only in the stored copy.
    setStored(CatalogueKind::category,
        { { "general", { item(1, "/ads.txt", true), item(2, "/gone.txt", true) } }, { "trackers", { item(3, "/track.txt", true) } } });
    setStored(CatalogueKind::regional, { { "europe", { item(200, "/local.txt", true), item(201, "/latin1.txt", true) } } });
    // Rules from an earlier update. The failing download of list 2 must leave them as they are.
    writeFile(paths.container() / "2.json", "[earlier]");
    open(CatalogueKind::regional);
    controller->refreshClick();
    EXPECT_EQ(screen.events, (Events { "loading" }));
    waitUntilIdle();
    // Lists 1, 3 and 200 succeed; list 2 answers 404 and list 201 is not UTF-8. Lists 1 to 3
    // belong to the other screen's catalogue and are counted here too.
    EXPECT_EQ(controller->succeedCount(), 3);
    EXPECT_EQ(controller->errorCount(), 2);
    // One success is enough for a success message even with failures in it. It stays for 4, as the
    // error messages do, and not for the 1.5 of a clean result.
    EXPECT_EQ(screen.events,
        (Events { "loading", "hide", "success:3 filter lists are up to date.\n2 filter lists could not be updated.\nList 2: HTTP 404\nList 201: not a filter list (the text is not UTF-8):4" }));
    for (int id : { 1, 3, 200 })
        EXPECT_TRUE(std::filesystem::exists(paths.container() / (std::to_string(id) + ".json"))) << id;
    EXPECT_EQ(readFile(paths.container() / "2.json"), "[earlier]");
    // The text is refused before it is kept, so no file of list 201 appears.
    EXPECT_FALSE(std::filesystem::exists(paths.files() / "201.txt"));
    EXPECT_EQ(blockers->reloads(), allReloads);
    // The lists may finish in any order, so the records are sorted before comparing. They sort as
    // text: "201:failed" comes before "2:failed" because the character 0 sorts before the colon.
    std::sort(screen.updated.begin(), screen.updated.end());
    EXPECT_EQ(screen.updated, (Events { "1:ok", "200:ok", "201:failed", "2:failed", "3:ok" }));
    // No flag changes.
    EXPECT_TRUE((*stored(CatalogueKind::category))[0].list[1].open);
}

TEST_F(ControllerTest, AListSwitchedOffDuringARefreshStaysOffWithoutFiles)
{
    // List 3 trickles in over a second or so; it is switched off meanwhile.
    server.route("/slow.txt", testing::Response::trickling(testing::listFor("slow.example"), std::chrono::milliseconds(50)));
    setStored(CatalogueKind::category, { { "general", { item(1, "/ads.txt", true) } }, { "trackers", { item(3, "/slow.txt", true) } } });
    open();
    controller->refreshClick();
    // The switch-off has to hit a running download, so the test goes on only after the server has
    // seen the request.
    ASSERT_TRUE(runMainQueueUntil([&] { return server.requests("/slow.txt") == 1; }));
    // A second controller on the same services shares the refresher with the first. That is how
    // its cancelList reaches the refresh started by the other one.
    auto other = CatalogueController::create(CatalogueKind::category, *services, screen);
    other->loadRuleLists();
    other->toggleRule(1, 0);
    // Waits for the first controller, the one that is refreshing; the second has finished its
    // switch-off within the call.
    waitUntilIdle();
    EXPECT_FALSE((*stored(CatalogueKind::category))[1].list[0].open);
    EXPECT_FALSE(std::filesystem::exists(paths.files() / "3.txt"));
    EXPECT_FALSE(std::filesystem::exists(paths.container() / "3.json"));
    EXPECT_TRUE(std::filesystem::exists(paths.container() / "1.json"));
    // Both controllers write to the same screen, so only the last event is compared. The cancelled
    // list counts as a failure with its own reason, next to one success for list 1.
    EXPECT_EQ(screen.events.back(), "success:The filter list is up to date.\nOne filter list could not be updated.\nList 3: switched off during the update:4");
}

TEST_F(ControllerTest, ReloadsThatWentWrongAreShownByTheScreenThatAskedForThem)
{
    setStored(CatalogueKind::category, { { "general", { item(1, "/ads.txt", true) } } });
    open();
    RecordingScreen otherScreen;
    // This controller hears the same reports but has asked for no reload, so its count is zero and
    // it must stay quiet.
    auto other = CatalogueController::create(CatalogueKind::regional, *services, otherScreen);
    controller->refreshClick();
    waitUntilIdle();
    // The refresh asked for one reload per blocker, and none ends until the test reports it
    // through finishReload.
    ASSERT_EQ(controller->awaitedReloads(), 8);
    screen.events.clear();
    for (std::string_view identifier : blockerIdentifiers) {
        // Five of the eight reports stay as built here, with nothing wrong. The other three are a
        // list left out, a failure, and a reload replaced by a newer one.
        ReloadReport report { std::string(identifier), true, {}, false, {} };
        if (identifier == "com.vorlet.net.general")
            report.leftOut = { "WebKit refused entry 3 of list List 1: Invalid action type." };
        if (identifier == "com.vorlet.net.dns")
            report = { std::string(identifier), false, "no space left on the disk", false, {} };
        if (identifier == "com.vorlet.net.adult")
            report = { std::string(identifier), false, "a newer reload of it follows", true, {} };
        // Checked before each report, the eighth included, so the message can come only from the
        // last one.
        EXPECT_TRUE(screen.events.empty()) << "one message, once every reload has ended";
        blockers->finishReload(report);
    }
    // Two lines for three unusual reports: a reload that a newer one follows is not a problem to
    // show.
    EXPECT_EQ(screen.events, (Events { "error:Blocking could not be brought fully up to date.\n"
                                       "Ads: compiled without a list (WebKit refused entry 3 of list List 1: Invalid action type.)\n"
                                       "Blocked domains: not updated, the last good filter stays (no space left on the disk):4" }));
    EXPECT_EQ(controller->reloadProblems().size(), 2u);
    for (const std::string& event : otherScreen.events)
        EXPECT_FALSE(event.starts_with("error:")) << event;
    // Reloads nobody here asked for are not this screen's to report.
    screen.events.clear();
    // The count is back at zero, so even a failure is passed over.
    blockers->finishReload({ "com.vorlet.net.general", false, "no space left on the disk", false, {} });
    EXPECT_TRUE(screen.events.empty());
}

TEST_F(ControllerTest, RefreshMessagesAndCountersResetEachTime)
{
    setStored(CatalogueKind::category, { { "general", { item(2, "/gone.txt", true) } } });
    open();
    controller->refreshClick();
    waitUntilIdle();
    EXPECT_EQ(screen.events.back(), "error:One filter list could not be updated.\nList 2: HTTP 404:4");

    // Changing the stored copy is enough, as the refresh does not use the lists loaded into the
    // controller.
    setStored(CatalogueKind::category, { { "general", { item(1, "/ads.txt", true) } } });
    screen.events.clear();
    controller->refreshClick();
    waitUntilIdle();
    // The error counted by the first refresh must not carry over into the second.
    EXPECT_EQ(controller->errorCount(), 0);
    EXPECT_EQ(screen.events.back(), "success:The filter list is up to date.:1.5");
}

TEST_F(ControllerTest, UndecodableStoredCatalogueContributesNothingToARefresh)
{
    // A JSON text that breaks off, so the stored category catalogue cannot be decoded.
    userDefaults->setData("kSafariRuleList", Bytes { '[', '{' });
    setStored(CatalogueKind::regional, { { "europe", { item(200, "/local.txt", true) } } });
    open();
    controller->refreshClick();
    waitUntilIdle();
    // Only list 200 of the regional catalogue takes part. The broken catalogue adds neither a
    // success nor an error.
    EXPECT_EQ(controller->succeedCount(), 1);
    EXPECT_EQ(controller->errorCount(), 0);
    // The bytes are still those set above: neither loading the category screen nor the refresh
    // wrote over them.
    EXPECT_EQ(userDefaults->data("kSafariRuleList"), (Bytes { '[', '{' }));
}

// --- Loading ---

TEST_F(ControllerTest, LoadingWithCarryOverStoresAtOnce)
{
    // The flags are the reverse of the shipped ones and the addresses are empty, so the checks
    // below can tell which side each value came from.
    setStored(CatalogueKind::category, { { "general", { item(1, "", false), item(2, "", true) } } });
    // Created by hand because open() would clear the table event that is checked here.
    controller = CatalogueController::create(CatalogueKind::category, *services, screen);
    controller->loadRuleLists();
    EXPECT_EQ(screen.events, (Events { "table" }));
    EXPECT_FALSE(controller->item(0, 0)->open);
    EXPECT_TRUE(controller->item(0, 1)->open);
    // The flags come from the stored copy and the address from the shipped catalogue.
    EXPECT_EQ(controller->item(0, 0)->url, server.url("/ads.txt"));
    ASSERT_TRUE(stored(CatalogueKind::category));
    // The merged catalogue is stored by the load itself, without any switch being touched.
    EXPECT_EQ(*stored(CatalogueKind::category), controller->ruleLists());
}

// --- Extension state check ---

TEST_F(ControllerTest, FirstDisabledResultShowsTheAlertOnceThenTheEnableRow)
{
    // One disabled extension among the eight is enough to bring the alert.
    blockers->setState("com.vorlet.net.adult", false);
    open();
    controller->viewDidLoad(); // loads again (appends), reads the flag, checks
    ASSERT_TRUE(runMainQueueUntil([&] { return screen.saw("alert"); }));
    // The alert comes instead of the enable row, not together with it. The flag is already set and
    // stored while the alert is still open.
    EXPECT_FALSE(controller->showEnableBlocking());
    EXPECT_TRUE(controller->isShowCheckAlert());
    EXPECT_EQ(userDefaults->boolean("kShowSafariCheckAlert"), true);
    EXPECT_GE(userDefaults->synchronizeCount(), 1);

    screen.events.clear();
    screen.alert(false); // "got it"
    // Closing the alert starts another check. The extension is still disabled and the flag is now
    // set, so this check ends in the enable row.
    ASSERT_TRUE(runMainQueueUntil([&] { return controller->showEnableBlocking(); }));
    EXPECT_EQ(screen.events, (Events { "table" }));
    EXPECT_EQ(controller->numberOfSections(), 1 + static_cast<int>(controller->ruleLists().size()));
}

TEST_F(ControllerTest, ViewGuideOpensTheGuideInTheKindsPresentationAndChecksAgain)
{
    for (CatalogueKind kind : catalogueKinds) {
        SCOPED_TRACE(kind == CatalogueKind::category ? "category" : "regional");
        userDefaults = std::make_shared<MemoryUserDefaults>();
        // The services are given the settings object when they are made, so a new one for this
        // round means building them again.
        services.emplace(paths, userDefaults, std::make_shared<MemoryKeychain>(), std::make_shared<Downloader>(), blockers, bundle, "16.4");
        blockers->setAllStates(false);
        open(kind);
        controller->checkBlockerStates();
        ASSERT_TRUE(runMainQueueUntil([&] { return screen.saw("alert"); }));
        screen.events.clear();
        screen.alert(true);
        ASSERT_TRUE(runMainQueueUntil([&] { return controller->showEnableBlocking(); }));
        // The guide is presented first, and the table reload of the new check follows. Only the
        // category screen asks for the full-screen guide.
        EXPECT_EQ(screen.events, (Events { kind == CatalogueKind::category ? "guide:full" : "guide", "table" }));
    }
}

TEST_F(ControllerTest, StoredFlagSkipsTheAlert)
{
    // Must be set before viewDidLoad, which reads the flag into the controller.
    userDefaults->setBool("kShowSafariCheckAlert", true);
    blockers->setState("com.vorlet.net.custom", false);
    // Not open(), because viewDidLoad loads the catalogue itself.
    controller = CatalogueController::create(CatalogueKind::regional, *services, screen);
    controller->viewDidLoad();
    ASSERT_TRUE(runMainQueueUntil([&] { return controller->showEnableBlocking(); }));
    EXPECT_FALSE(screen.saw("alert"));
}

TEST_F(ControllerTest, StateAnswersCombine)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::optional<bool>>> states;
        bool allEnabled;
    };
    // A missing state is treated like enabled; only a definite false brings the enable row.
    const Case cases[] = {
        { "all enabled", {}, true },
        { "one reply without state", { { "com.vorlet.net.dns", std::nullopt } }, true },
        { "one disabled", { { "com.vorlet.net.regional", false } }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager for each case, so that no state from the case before is left in it.
        blockers = std::make_shared<MemoryContentBlockerManager>();
        for (const auto& [name, state] : c.states)
            blockers->setState(name, state);
        services.emplace(paths, userDefaults, std::make_shared<MemoryKeychain>(), std::make_shared<Downloader>(), blockers, bundle, "16.4");
        userDefaults->setBool("kShowSafariCheckAlert", true); // the enable row, not the alert
        open();
        controller->viewDidLoad();
        screen.events.clear(); // the load's own table reload
        // With the flag stored, both outcomes reload the table, so one wait serves all the cases.
        ASSERT_TRUE(runMainQueueUntil([&] { return screen.saw("table"); }));
        EXPECT_EQ(controller->showEnableBlocking(), !c.allEnabled);
        EXPECT_FALSE(screen.saw("alert"));
    }
    // Enabling everything afterwards removes the row at the next check.
    blockers->setAllStates(true);
    // The manager is still that of the last case, where one extension was disabled, so the enable
    // row is showing when this check starts.
    controller->applicationDidBecomeActive();
    ASSERT_TRUE(runMainQueueUntil([&] { return !controller->showEnableBlocking(); }));
}

TEST_F(ControllerTest, UnansweredQueriesLeaveTheTableAsItIs)
{
    // With no replies the group is never left and applyBlockerStates never runs. The check must
    // not guess a result, so not even a table reload is seen.
    blockers->setSilent(true);
    open();
    controller->checkBlockerStates();
    settle();
    EXPECT_TRUE(screen.events.empty());
}

// --- Table layout ---

TEST_F(ControllerTest, TableLayoutAndGuideRows)
{
    for (CatalogueKind kind : catalogueKinds) {
        bool category = kind == CatalogueKind::category;
        SCOPED_TRACE(category ? "category" : "regional");
        userDefaults->setBool("kShowSafariCheckAlert", false);
        open(kind);
        int groups = static_cast<int>(controller->ruleLists().size());
        EXPECT_EQ(controller->numberOfSections(), groups);
        EXPECT_FALSE(controller->isEnableRow(0));
        EXPECT_EQ(controller->rowHeight(0), 68.0);
        // There is no text for the europe title here, so the key itself comes back.
        EXPECT_EQ(controller->headerTitle(0), category ? "Ads" : "label_safari_title_europe");
        // Without the enable row, the first group is section 0. Its rows open the guide on the
        // category screen but not on the regional one.
        EXPECT_EQ(controller->opensGuideOnSelect(0, 0), category);
        EXPECT_FALSE(controller->opensGuideOnSelect(1, 0));
        EXPECT_EQ(controller->guideIsFullScreen(), category);

        controller->applyBlockerStates(false);
        // Twice, because the first call raises the alert and only the second shows the enable row.
        controller->applyBlockerStates(false);
        ASSERT_TRUE(controller->showEnableBlocking());
        EXPECT_EQ(controller->numberOfSections(), groups + 1);
        EXPECT_EQ(controller->numberOfRows(0), 1);
        EXPECT_TRUE(controller->isEnableRow(0));
        EXPECT_EQ(controller->item(0, 0), nullptr);
        EXPECT_EQ(controller->rowHeight(0), 110.0);
        EXPECT_EQ(controller->rowHeight(1), 68.0);
        EXPECT_EQ(controller->headerTitle(0), "Turn on blocking");
        EXPECT_EQ(controller->numberOfRows(1), static_cast<int>(controller->ruleLists()[0].list.size()));
        EXPECT_EQ(controller->item(1, 0)->id, controller->ruleLists()[0].list[0].id);
        EXPECT_TRUE(controller->opensGuideOnSelect(0, 0));
        EXPECT_EQ(controller->opensGuideOnSelect(1, 0), category);
        EXPECT_FALSE(controller->opensGuideOnSelect(2, 0));
        // The first list of group 0 is now found in section 1.
        EXPECT_EQ(controller->positionOf(controller->ruleLists()[0].list[0].id), (std::pair { 1, 0 }));
        EXPECT_FALSE(controller->positionOf(12345));
        // The sections now run from 0 to the number of groups, so this is the first one past the
        // end. With 2 groups, section 3 would be group 2, which does not exist.
        EXPECT_EQ(controller->item(groups + 1, 0), nullptr);
        EXPECT_EQ(controller->numberOfRows(groups + 1), 0);
        // applyBlockerStates has stored the flag in these settings, so the next kind starts with
        // new ones.
        userDefaults = std::make_shared<MemoryUserDefaults>();
        services.emplace(paths, userDefaults, std::make_shared<MemoryKeychain>(), std::make_shared<Downloader>(), blockers, bundle, "16.4");
    }
}

} // namespace
} // namespace velmora
