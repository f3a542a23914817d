/*
 * Runs the category and regional screens against a local server, temporary storage and blockers
 * whose states the tests set. The fixture writes the catalogues, opens a screen and waits for its
 * first sections; a test then presses switches, rows or buttons and waits until the controller is
 * idle. Results are checked in three places: the widgets, the stored catalogue and the files in
 * the container. Sections are addressed as the table shows them, so every list section moves down
 * by one while the enable row is there.
 */
#include "Velmora/Catalogue/CatalogueDocument.h"
#include "Velmora/Catalogue/CustomListStore.h"
#include "Velmora/Platform/BlockerIdentifiers.h"
#include "Velmora/Screens/CatalogueViewController.h"
#include "Velmora/Screens/CustomListsSection.h"
#include "Velmora/Screens/DeviceIdiom.h"
#include "Velmora/Screens/NotificationCenter.h"
#include "Velmora/Screens/Presentation.h"
#include "Velmora/Screens/ProgressHud.h"
#include "Velmora/Screens/RegionViewController.h"
#include "Velmora/Screens/SafariCheckAlertViewController.h"
#include "Velmora/Screens/SafariEnableBlockingCell.h"
#include "Velmora/Screens/SafariTableViewCell.h"
#include "Velmora/Screens/SafariViewController.h"
#include "Velmora/Screens/SafariViewExtensionGuideController.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/ScreensTesting.h"

#include <fstream>
#include <sstream>

namespace velmora::screens {
namespace {

using namespace testing;

// Writes one catalogue entry as JSON by joining texts without escaping, so a title, address or
// icon must not contain quotes or backslashes. Description and name are derived: item(1, "Good
// list", ...) gets "About Good list" and "n1".
std::string item(int id, const std::string& title, const std::string& url, bool open, const std::string& icon = "")
{
    return "{\"id\":" + std::to_string(id) + ",\"icon\":\"" + icon + "\",\"title\":\"" + title
        + "\",\"description\":\"About " + title + "\",\"count\":0,\"url\":\"" + url + "\",\"name\":\"n" + std::to_string(id)
        + "\",\"open\":" + (open ? "true" : "false") + "}";
}

// Empty when the accessible's property holds `value`, else what it holds.
std::string accessibleMismatch(GtkAccessible* accessible, GtkAccessibleProperty property, const char* value)
{
    // The GTK helper returns null on a match and otherwise a newly allocated text with the actual
    // value, which the caller has to free.
    char* mismatch = gtk_test_accessible_check_property(accessible, property, value);
    std::string text = mismatch ? mismatch : "";
    g_free(mismatch);
    return text;
}

// A missing file reads as an empty text, so a search in it fails with the shown content instead of
// throwing.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two category groups (a good list, the built-in list, one whose server
// answers 404; then one group that switches on) and one regional group,
// all served from the test's loopback server.
class CatalogueScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The idiom is shared state that one of the tests changes, so each test sets it again
        // before it builds a screen.
        setCurrentIdiom(DeviceIdiom::desktop);
        // Two rules, one that blocks requests and one that hides an element; the status text "2
        // rules" further down comes from these.
        world.server.route("/good.txt", velmora::testing::Response(200, "||ads.example^\nexample.org##.banner\n"));
        world.server.route("/missing.txt", velmora::testing::Response(404, "not here"));
        world.server.route("/asia.txt", velmora::testing::Response(200, "||asia-ads.example^\n"));
        // The catalogues are written after the routes because the entries hold the server's
        // addresses. Group 0 has ids 1, 99 and 2 in that order, so row 2 is the list whose
        // download fails; group 1 has id 10 alone, switched on.
        category = "[{\"title\":\"general\",\"list\":[" + item(1, "Good list", world.server.url("/good.txt"), false) + ","
            + item(99, "Built in", "", false, "") + "," + item(2, "Lost list", world.server.url("/missing.txt"), false, "list_icon")
            + "]},{\"title\":\"trackers\",\"list\":[" + item(10, "Tracker list", world.server.url("/good.txt"), true) + "]}]";
        regional = "[{\"title\":\"asia\",\"list\":[" + item(200, "Asia list", world.server.url("/asia.txt"), false) + "]}]";
        world.install(category, regional);
        // The list shipped on is in effect already (a later start): the
        // first start's install is a test of its own.
        ScreenWorld::writeFile(world.services->paths().files() / "10.txt", "||ads.example^\n");
        // The converted rules stand beside the downloaded text under the same id, so list 10
        // counts as installed when a screen opens.
        ScreenWorld::writeFile(world.services->paths().container() / "10.json", "[]");
    }
    void TearDown() override
    {
        // Drops the fixture's reference first, so that destroying the windows can release the
        // screen while the world it works with still exists.
        screen.reset();
        destroyAllWindows();
    }

    // Screen is the concrete type the factory is asked for, while the fixture stores the base
    // type. release gives the reference away and adopt takes it over without adding one. Opening a
    // second screen replaces the first in the member, but the earlier window stays until
    // destroyAllWindows.
    template <typename Screen>
    CatalogueViewController* open(GType type)
    {
        screen = ObjectRef<CatalogueViewController>::adopt(
            VM_CATALOGUE_VIEW_CONTROLLER(instantiateScreen<Screen>("Safari", type).release()));
        // Showing the screen maps it, and the first map runs view_did_load; the sections are
        // awaited from here on.
        window = showInWindow(GTK_WIDGET(screen.get()));
        // The eight state answers come back through the main queue.
        EXPECT_TRUE(waitUntil([&] { return catalogueNumberOfSections(screen.get()) > 0; }));
        // Lets the main loop go on after the first sections have appeared, so that answers still
        // waiting are handled before a test acts.
        iterate(50);
        return screen.get();
    }

    // The reference belongs to the screen, so it must not be used after screen has been reset.
    CatalogueController& controller() { return catalogueController(screen.get()); }
    // Gives null both for a position without a row and for a row of another kind, such as the
    // enable row.
    SafariTableViewCell* cell(int section, int row)
    {
        GtkListBoxRow* widget = catalogueRow(screen.get(), section, row);
        return widget && VM_IS_SAFARI_TABLE_VIEW_CELL(widget) ? VM_SAFARI_TABLE_VIEW_CELL(widget) : nullptr;
    }
    // Flips the row's switch as a click, Space or a screen reader does.
    void pressSwitch(int section, int row)
    {
        SafariTableViewCell* target = cell(section, row);
        // A failed assertion in this helper leaves the helper and not the test, so the checks
        // after the call still run.
        ASSERT_NE(target, nullptr);
        gtk_widget_activate(GTK_WIDGET(safariTableViewCellOpenSwitch(target)));
    }
    // Expects a list row at this position; unlike pressSwitch it does not test for null first.
    GtkSwitch* switchOf(int section, int row) { return safariTableViewCellOpenSwitch(cell(section, row)); }
    // Reads the catalogue back from the user defaults. Nothing stored and bytes that cannot be
    // decoded both give an empty result, so a test that expects a catalogue asserts on it before
    // looking inside.
    std::optional<Catalogue> stored(CatalogueKind kind)
    {
        auto bytes = world.userDefaults->data(userDefaultsKey(kind));
        if (!bytes)
            return std::nullopt;
        auto decoded = decodeCatalogue(std::string(bytes->begin(), bytes->end()));
        return decoded ? std::optional<Catalogue>(*decoded) : std::nullopt;
    }
    std::vector<ProgressHud*> overlays() { return progressHudsOn(GTK_WIDGET(screen.get())); }
    // Waits for both ends of an action: the busy overlay is gone and the controller has no work
    // left. Message overlays are not kept in hud, so a test can wait for this and still find the
    // message on the screen.
    bool settled() { return currentHud(VM_BASE_VIEW_CONTROLLER(screen.get())) == nullptr && !controller().isBusy(); }

    // Members are destroyed in reverse order, so the world, declared first, outlives the screen
    // that uses it.
    ScreenWorld world;
    std::string category, regional;
    ObjectRef<CatalogueViewController> screen;
    GtkWindow* window = nullptr;
};

TEST_F(CatalogueScreen, ShowsGroupsWithHeadersRowsIconsAndTheInstalledMark)
{
    open<SafariViewController>(VM_TYPE_SAFARI_VIEW_CONTROLLER);
    EXPECT_STREQ(catalogueTitle(screen.get()), "Filters");
    ASSERT_EQ(catalogueNumberOfSections(screen.get()), 2);
    EXPECT_STREQ(gtk_label_get_text(catalogueSectionHeader(screen.get(), 0)), "Ads");
    EXPECT_STREQ(gtk_label_get_text(catalogueSectionHeader(screen.get(), 1)), "Privacy");
    int headerHeight = 0;
    gtk_widget_get_size_request(GTK_WIDGET(catalogueSectionHeader(screen.get(), 0)), nullptr, &headerHeight);
    // The height is the requested one, so it can be read without waiting for a layout.
    EXPECT_EQ(headerHeight, 44);

    struct Row {
        int section, row;
        const char* title;
        const char* icon;
        bool builtIn;
        bool on;
    };
    const Row rows[] = {
        { 0, 0, "Good list", "default_icon", false, false },
        { 0, 1, "Built in", "default_icon", true, false },
        { 0, 2, "Lost list", "list_icon", false, false },
        { 1, 0, "Tracker list", "default_icon", false, true },
    };
    for (const Row& expected : rows) {
        SCOPED_TRACE(expected.title);
        SafariTableViewCell* row = cell(expected.section, expected.row);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(row)), "SafariTableViewCellID");
        EXPECT_STREQ(gtk_label_get_text(safariTableViewCellTitleLabel(row)), expected.title);
        EXPECT_EQ(std::string(gtk_label_get_text(safariTableViewCellDescLabel(row))), std::string("About ") + expected.title);
        EXPECT_STREQ(gtk_image_get_icon_name(safariTableViewCellIcon(row)), expected.icon);
        EXPECT_EQ(gtk_widget_get_visible(safariTableViewCellInstalledIcon(row)), expected.builtIn);
        // A built-in list shows the installed mark in place of a switch; the two are never visible
        // together in these rows.
        EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(safariTableViewCellOpenSwitch(row))), !expected.builtIn);
        EXPECT_EQ(gtk_switch_get_active(safariTableViewCellOpenSwitch(row)), expected.on);
        // The height is known only after a layout pass, so the value is polled until it reaches 68
        // or the helper gives up.
        EXPECT_EQ(eventually([&] { return shownHeight(GTK_WIDGET(row)); }, 68), 68);
    }
    // Nothing is stored before the first switch change.
    EXPECT_FALSE(stored(CatalogueKind::category));
}

// A GtkSwitch has two properties: active follows the handle and state is the setting behind it.
// The screen lets active move at once and holds state back until the list is downloaded and
// converted, which is why the checks read both.
TEST_F(CatalogueScreen, SwitchingOnDownloadsConvertsStoresAndThenFlipsTheSwitch)
{
    open<SafariViewController>(VM_TYPE_SAFARI_VIEW_CONTROLLER);
    world.blockers->clearReloads();
    pressSwitch(0, 0);
    // Busy at once; the switch's state waits for the conversion (its handle
    // moved, its state still off).
    ProgressHud* busy = currentHud(VM_BASE_VIEW_CONTROLLER(screen.get()));
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(progressHudIsBusy(busy));
    EXPECT_TRUE(gtk_switch_get_active(switchOf(0, 0)));
    EXPECT_FALSE(gtk_switch_get_state(switchOf(0, 0)));
    // Every blocker is reloaded once when the switch is pressed, before the download has ended.
    EXPECT_EQ(world.blockers->reloads().size(), blockerIdentifiers.size()) << "reloaded as the switch is handled";
    // A second flip before the answer asks for nothing more.
    pressSwitch(0, 0);
    EXPECT_FALSE(gtk_switch_get_state(switchOf(0, 0)));

    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(safariTableViewCellStatusLabel(cell(0, 0))))) << "a list off has no status";

    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_TRUE(gtk_switch_get_active(switchOf(0, 0)));
    EXPECT_TRUE(gtk_switch_get_state(switchOf(0, 0)));
    // Two presses but one request, so the press made during the work started no second download.
    EXPECT_EQ(world.server.requests("/good.txt"), 1);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(safariTableViewCellStatusLabel(cell(0, 0)))));
    EXPECT_STREQ(gtk_label_get_text(safariTableViewCellStatusLabel(cell(0, 0))), "Updated just now · 2 rules");
    // What a screen reader reads on the switch: the list, its state first.
    EXPECT_EQ(accessibleMismatch(GTK_ACCESSIBLE(switchOf(0, 0)), GTK_ACCESSIBLE_PROPERTY_LABEL, "Good list"), "");
    EXPECT_EQ(accessibleMismatch(GTK_ACCESSIBLE(switchOf(0, 0)), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                  "On. About Good list. Updated just now · 2 rules"), "");
    EXPECT_TRUE(overlays().empty()) << "a switch-on shows no success message";
    auto catalogue = stored(CatalogueKind::category);
    ASSERT_TRUE(catalogue);
    // Index 0 in group 0 is the good list. The change is written to the category catalogue alone;
    // the regional one still has no stored copy.
    EXPECT_TRUE((*catalogue)[0].list[0].open);
    EXPECT_FALSE(stored(CatalogueKind::regional));
    std::string rules = readFile(world.services->paths().container() / "1.json");
    EXPECT_NE(rules.find("ads\\\\.example"), std::string::npos) << rules;
    // The list is kept as the server sent it, beside the converted rules in the container.
    EXPECT_EQ(readFile(world.services->paths().files() / "1.txt"), "||ads.example^\nexample.org##.banner\n");
}

TEST_F(CatalogueScreen, FailedDownloadShowsTheErrorAndLeavesTheListOff)
{
    open<SafariViewController>(VM_TYPE_SAFARI_VIEW_CONTROLLER);
    pressSwitch(0, 2);
    EXPECT_NE(currentHud(VM_BASE_VIEW_CONTROLLER(screen.get())), nullptr);
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    auto shown = overlays();
    ASSERT_EQ(shown.size(), 1u);
    // The second line names the list and the server's answer, so the user can tell which one
    // failed.
    EXPECT_EQ(progressHudText(shown[0]), "The filter list could not be downloaded.\nLost list: HTTP 404");
    EXPECT_EQ(progressHudIconName(shown[0]), "hud_error");
    // The switch goes back off.
    EXPECT_FALSE(gtk_switch_get_active(switchOf(0, 2)));
    EXPECT_FALSE(gtk_switch_get_state(switchOf(0, 2)));
    EXPECT_FALSE(stored(CatalogueKind::category)) << "a failed switch-on changes nothing stored";
    EXPECT_FALSE(std::filesystem::exists(world.services->paths().container() / "2.json"));
    EXPECT_EQ(world.server.requests("/missing.txt"), 1);
    // The message, naming the list, goes after its longer delay.
    EXPECT_FALSE(waitUntil([&] { return overlays().empty(); }, std::chrono::seconds(2)));
    // The message must still be there after two seconds and gone within six more. That is longer
    // than errorDelay, which is 1.0.
    EXPECT_TRUE(waitUntil([&] { return overlays().empty(); }, std::chrono::seconds(6)));
}

// Switching off needs no download, so the test checks the switch, the absent busy overlay and the
// stored catalogue directly after the press, without waiting.
TEST_F(CatalogueScreen, SwitchingOffFlipsAtOnceAndStoresTheCatalogue)
{
    open<SafariViewController>(VM_TYPE_SAFARI_VIEW_CONTROLLER);
    ASSERT_TRUE(gtk_switch_get_active(switchOf(1, 0)));
    // The pointer at the switch's middle reaches the switch itself (nothing
    // lies over it).
    GtkWidget* toggle = GTK_WIDGET(switchOf(1, 0));
    // Before the first layout the switch has no width, and the middle computed from it would be
    // meaningless.
    ASSERT_TRUE(eventually([&] { return gtk_widget_get_width(toggle) > 0; }, 1));
    // The middle is first expressed in the switch's own coordinates and then moved to the
    // window's, because the pick starts at the window.
    graphene_point_t inside = GRAPHENE_POINT_INIT(gtk_widget_get_width(toggle) / 2.0f, gtk_widget_get_height(toggle) / 2.0f);
    graphene_point_t middle;
    ASSERT_TRUE(gtk_widget_compute_point(toggle, GTK_WIDGET(window), &inside, &middle));
    GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(window), middle.x, middle.y, GTK_PICK_DEFAULT);
    // The pick may stop at a part inside the switch, which counts as reaching it.
    EXPECT_TRUE(picked == toggle || (picked && gtk_widget_is_ancestor(picked, toggle))) << (picked ? G_OBJECT_TYPE_NAME(picked) : "nothing");
    pressSwitch(1, 0);
    EXPECT_FALSE(gtk_switch_get_active(switchOf(1, 0)));
    EXPECT_FALSE(gtk_switch_get_state(switchOf(1, 0)));
    EXPECT_EQ(currentHud(VM_BASE_VIEW_CONTROLLER(screen.get())), nullptr);
    auto catalogue = stored(CatalogueKind::category);
    ASSERT_TRUE(catalogue);
    EXPECT_FALSE((*catalogue)[1].list[0].open);
}

TEST_F(CatalogueScreen, RowsStayThroughSwitchesAndStateChecks)
{
    // One custom list is stored before the screen opens, so its section has a row to follow
    // through the same changes.
    CustomListStore(*world.userDefaults).save({ SafariRuleItem { 10000, "", "Mine", "", 0, world.server.url("/good.txt"), "custom-10000", true } });
    open<SafariViewController>(VM_TYPE_SAFARI_VIEW_CONTROLLER);
    std::vector<SafariTableViewCell*> rows { cell(0, 0), cell(0, 1), cell(0, 2), cell(1, 0) };
    GtkLabel* header = catalogueSectionHeader(screen.get(), 0);
    GtkListBoxRow* custom = gtk_list_box_get_row_at_index(catalogueCustomLists(screen.get()), 0);
    ASSERT_TRUE(ADW_IS_ACTION_ROW(custom));
    // Held, so a new row cannot take an old one's address.
    std::vector<ObjectRef<GtkWidget>> held;
    // The held references keep every row alive, so equal pointers below mean the same widget and
    // not a new one at a reused address.
    for (GtkWidget* widget : { GTK_WIDGET(rows[0]), GTK_WIDGET(rows[1]), GTK_WIDGET(rows[2]), GTK_WIDGET(rows[3]), GTK_WIDGET(custom) })
        held.push_back(ObjectRef<GtkWidget>::retain(widget));
    pressSwitch(1, 0);
    // A blocker goes off: the enable section comes first, the list rows
    // stay the widgets they were, one section further down. (The first
    // answer shows the alert, the second the enable section.)
    controller().applyBlockerStates(false);
    // The alert flag is not stored yet, so the first call uses up the alert and the second brings
    // the enable section.
    controller().applyBlockerStates(false);
    ASSERT_EQ(catalogueNumberOfSections(screen.get()), 3);
    EXPECT_TRUE(VM_IS_SAFARI_ENABLE_BLOCKING_CELL(catalogueRow(screen.get(), 0, 0)));
    // All positions move down by one section: (0, 0) becomes (1, 0) and (1, 0) becomes (2, 0),
    // with the same widgets as before.
    EXPECT_EQ((std::vector<SafariTableViewCell*> { cell(1, 0), cell(1, 1), cell(1, 2), cell(2, 0) }), rows);
    EXPECT_EQ(catalogueSectionHeader(screen.get(), 1), header);
    // The row found under the enable section switches its own list.
    pressSwitch(2, 0);
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(cell(2, 0), rows[3]);
    EXPECT_TRUE(gtk_switch_get_state(switchOf(2, 0)));
    // Table section 2 is group 1 in the catalogue. The tracker list was switched off before the
    // shift, so finding it on here shows that the press reached the right list.
    EXPECT_TRUE((*stored(CatalogueKind::category))[1].list[0].open);
    controller().applyBlockerStates(true);
    ASSERT_EQ(catalogueNumberOfSections(screen.get()), 2);
    EXPECT_EQ((std::vector<SafariTableViewCell*> { cell(0, 0), cell(0, 1), cell(0, 2), cell(1, 0) }), rows);
    EXPECT_EQ(gtk_list_box_get_row_at_index(catalogueCustomLists(screen.get()), 0), custom) << "the custom lists' rows stay too";
}

// Three lists are on across the two catalogues: the good list, the lost list and the Asia list.
// The first and last download and the lost one answers 404, which gives 2 successes and 1 error.
// The tracker list is turned off so that it does not add to the count.
TEST_F(CatalogueScreen, RefreshUpdatesEveryStoredSwitchedOnListAndShowsBothCounts)
{
    // Stored copies with the good list and the lost list switched on, plus a
    // regional one: the refresh reads both catalogues.
    Catalogue categoryStored = *decodeCatalogue(category);
    categoryStored[0].list[0].open = true;
    categoryStored[0].list[2].open = true;
    categoryStored[1].list[0].open = false;
    Catalogue regionalStored = *decodeCatalogue(regional);
    regionalStored[0].list[0].open = true;
    auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    // These are the keys the catalogues are stored under, and writing them before the screen opens
    // makes it start from these copies.
    world.userDefaults->setData("kSafariRuleList", bytes(encodeCatalogue(categoryStored)));
    world.userDefaults->setData("kRegionRuleList", bytes(encodeCatalogue(regionalStored)));
    // The regional list on is in effect from an earlier download.
    ScreenWorld::writeFile(world.services->paths().container() / "200.json", "[]");

    // The refresh is started on the regional screen, yet its message names a list of the category
    // catalogue.
    open<RegionViewController>(VM_TYPE_REGION_VIEW_CONTROLLER);
    EXPECT_STREQ(catalogueTitle(screen.get()), "Regional");
    world.blockers->clearReloads();
    press(catalogueRefreshButton(screen.get()));
    EXPECT_TRUE(progressHudIsBusy(currentHud(VM_BASE_VIEW_CONTROLLER(screen.get()))));
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(controller().succeedCount(), 2);
    EXPECT_EQ(controller().errorCount(), 1);
    auto shown = overlays();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(progressHudText(shown[0]), "2 filter lists are up to date.\nOne filter list could not be updated.\nLost list: HTTP 404");
    // A partly failed refresh still shows the success icon, and the text carries the failure.
    EXPECT_EQ(progressHudIconName(shown[0]), "hud_success");
    // The blockers are reloaded in one round for the whole refresh and not once for every list.
    EXPECT_EQ(world.blockers->reloads().size(), blockerIdentifiers.size());
    // The file held an empty array before, so finding the rule shows that it was rewritten.
    EXPECT_NE(readFile(world.services->paths().container() / "200.json").find("asia-ads"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(world.services->paths().container() / "1.json"));
}

// Follows one session from the first disabled blocker to the moment all are on again. One disabled
// blocker out of all is enough for the alert.
TEST_F(CatalogueScreen, FirstDisabledBlockerShowsTheAlertOnceThenTheEnableRow)
{
    world.blockers->setState("com.vorlet.net.regional", false);
    open<SafariViewController>(VM_TYPE_SAFARI_VIEW_CONTROLLER);
    ASSERT_TRUE(waitUntil([&] { return catalogueCheckAlert(screen.get()) != nullptr; }));
    SafariCheckAlertViewController* alert = catalogueCheckAlert(screen.get());
    AdwMessageDialog* dialog = checkAlertDialog(alert);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(dialog)));
    // The flag is already stored while the alert is open, so it does not depend on which button
    // closes it.
    EXPECT_EQ(world.userDefaults->boolean("kShowSafariCheckAlert"), std::optional<bool>(true));
    // The table waits for the alert to close.
    EXPECT_EQ(catalogueNumberOfSections(screen.get()), 2);
    EXPECT_FALSE(controller().showEnableBlocking());

    GtkButton* gotIt = findButtonLabelled(GTK_WIDGET(dialog), "Got it");
    ASSERT_NE(gotIt, nullptr);
    press(gotIt);
    // Closing the alert adds the enable section to the two groups, making three.
    ASSERT_TRUE(waitUntil([&] { return catalogueNumberOfSections(screen.get()) == 3; }));
    EXPECT_EQ(catalogueCheckAlert(screen.get()), nullptr) << "the alert is gone";
    EXPECT_EQ(catalogueGuideWindow(screen.get()), nullptr) << "got it opens no guide";

    // Section 0 is the enable row, 110 high, under its header; the lists
    // follow with their own heights.
    EXPECT_STREQ(gtk_label_get_text(catalogueSectionHeader(screen.get(), 0)), "Turn on blocking");
    GtkListBoxRow* enable = catalogueRow(screen.get(), 0, 0);
    ASSERT_NE(enable, nullptr);
    EXPECT_TRUE(VM_IS_SAFARI_ENABLE_BLOCKING_CELL(enable));
    // One stop, read by its title.
    EXPECT_EQ(accessibleMismatch(GTK_ACCESSIBLE(enable), GTK_ACCESSIBLE_PROPERTY_LABEL, "Blocking is off in the browser"), "");
    // The enable section has a single row, so there is nothing at index 1.
    EXPECT_EQ(catalogueRow(screen.get(), 0, 1), nullptr);
    iterate(30);
    EXPECT_EQ(eventually([&] { return shownHeight(GTK_WIDGET(enable)); }, 110), 110);
    EXPECT_EQ(eventually([&] { return shownHeight(GTK_WIDGET(cell(1, 0))); }, 68), 68);
    EXPECT_STREQ(gtk_label_get_text(safariTableViewCellTitleLabel(cell(1, 0))), "Good list");

    // With the enable row shown, the first list's switch is table section 1.
    pressSwitch(2, 0);
    auto catalogue = stored(CatalogueKind::category);
    ASSERT_TRUE(catalogue);
    EXPECT_FALSE((*catalogue)[1].list[0].open) << "section 2 acts on group 1";

    // Selecting the enable row opens the guide, full screen on this screen.
    gtk_widget_activate(GTK_WIDGET(enable));
    // The guide window is there as soon as the row has been activated, so no wait is needed.
    ASSERT_NE(catalogueGuideWindow(screen.get()), nullptr);
    EXPECT_TRUE(isPresentedFullScreen(catalogueGuideWindow(screen.get())));
    EXPECT_TRUE(VM_IS_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER(presentedScreenOf(catalogueGuideWindow(screen.get()))));

    // Back in the foreground with every blocker on, the enable row goes.
    gtk_window_destroy(catalogueGuideWindow(screen.get()));
    world.blockers->setAllStates(true);
    // Stands in for the app coming back to the front. The screen asks for the blocker states
    // again, and the section goes once the answers have arrived.
    NotificationCenter::defaultCenter().post(applicationDidBecomeActive, nullptr);
    EXPECT_TRUE(waitUntil([&] { return catalogueNumberOfSections(screen.get()) == 2; }));
}

TEST_F(CatalogueScreen, ViewGuideOpensTheGuideAndTheEnableRowAppearsBehindIt)
{
    world.blockers->setState("com.vorlet.net.custom", false);
    open<RegionViewController>(VM_TYPE_REGION_VIEW_CONTROLLER);
    ASSERT_TRUE(waitUntil([&] { return catalogueCheckAlert(screen.get()) != nullptr; }));
    GtkButton* viewGuide = findButtonLabelled(GTK_WIDGET(checkAlertDialog(catalogueCheckAlert(screen.get()))), "Show me how");
    ASSERT_NE(viewGuide, nullptr);
    // This button opens the guide as well as closing the alert, and the enable section is added
    // behind the guide.
    press(viewGuide);
    ASSERT_NE(catalogueGuideWindow(screen.get()), nullptr);
    EXPECT_FALSE(isPresentedFullScreen(catalogueGuideWindow(screen.get()))) << "the regional screen uses the default style";
    // The regional catalogue has one group, so with the enable section there are two.
    EXPECT_TRUE(waitUntil([&] { return catalogueNumberOfSections(screen.get()) == 2; }));
    EXPECT_TRUE(VM_IS_SAFARI_ENABLE_BLOCKING_CELL(catalogueRow(screen.get(), 0, 0)));
}

TEST_F(CatalogueScreen, StoredAlertFlagLeadsStraightToTheEnableRow)
{
    // With the flag stored beforehand the screen skips the alert, as it would on a later start.
    world.userDefaults->setBool("kShowSafariCheckAlert", true);
    world.blockers->setState("com.vorlet.net.general", false);
    open<SafariViewController>(VM_TYPE_SAFARI_VIEW_CONTROLLER);
    EXPECT_TRUE(waitUntil([&] { return catalogueNumberOfSections(screen.get()) == 3; }));
    EXPECT_EQ(catalogueCheckAlert(screen.get()), nullptr);
}

// On the category screen a row of the first group opens the guide and one of the second does not;
// on the regional screen list rows open nothing. The enable row opens it on both. With that row
// present the first group is section 1, so section 1 opens the guide there and section 2 does not.
TEST_F(CatalogueScreen, RowSelectionOpensTheGuideOnlyWhereTheScreenSays)
{
    struct Case {
        const char* name;
        GType type;
        bool enableRow;
        int section, row;
        bool opens;
    };
    const Case cases[] = {
        { "category, first group", VM_TYPE_SAFARI_VIEW_CONTROLLER, false, 0, 1, true },
        { "category, second group", VM_TYPE_SAFARI_VIEW_CONTROLLER, false, 1, 0, false },
        { "category, enable row", VM_TYPE_SAFARI_VIEW_CONTROLLER, true, 0, 0, true },
        { "category, first group under the enable row", VM_TYPE_SAFARI_VIEW_CONTROLLER, true, 1, 0, true },
        { "category, second group under the enable row", VM_TYPE_SAFARI_VIEW_CONTROLLER, true, 2, 0, false },
        { "regional, list row", VM_TYPE_REGION_VIEW_CONTROLLER, false, 0, 0, false },
        { "regional, enable row", VM_TYPE_REGION_VIEW_CONTROLLER, true, 0, 0, true },
        { "regional, list row under the enable row", VM_TYPE_REGION_VIEW_CONTROLLER, true, 1, 0, false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Stored in advance so that no alert holds back the enable row. All blockers are switched
        // together, which makes the row depend on enableRow alone.
        world.userDefaults->setBool("kShowSafariCheckAlert", true);
        world.blockers->setAllStates(!test.enableRow);
        if (test.type == VM_TYPE_SAFARI_VIEW_CONTROLLER)
            open<SafariViewController>(test.type);
        else
            open<RegionViewController>(test.type);
        ASSERT_TRUE(waitUntil([&] { return controller().showEnableBlocking() == test.enableRow; }));
        iterate(20);
        GtkListBoxRow* row = catalogueRow(screen.get(), test.section, test.row);
        ASSERT_NE(row, nullptr);
        gtk_widget_activate(GTK_WIDGET(row));
        EXPECT_EQ(catalogueGuideWindow(screen.get()) != nullptr, test.opens);
        // Each case starts from a new screen, so a guide window left from the case before cannot
        // count for this one.
        screen.reset();
        destroyAllWindows();
    }
}

TEST_F(CatalogueScreen, RefreshButtonSitsInTheBarOnDesktopsAndIsPinnedOnPhones)
{
    open<SafariViewController>(VM_TYPE_SAFARI_VIEW_CONTROLLER);
    GtkWidget* desktopButton = GTK_WIDGET(catalogueRefreshButton(screen.get()));
    EXPECT_NE(gtk_widget_get_ancestor(desktopButton, ADW_TYPE_HEADER_BAR), nullptr);
    // The first screen is taken down before the idiom changes, and the second is built after it,
    // so each is tested under one idiom.
    screen.reset();
    destroyAllWindows();

    setCurrentIdiom(DeviceIdiom::phone);
    open<SafariViewController>(VM_TYPE_SAFARI_VIEW_CONTROLLER);
    GtkWidget* phoneButton = GTK_WIDGET(catalogueRefreshButton(screen.get()));
    GtkWidget* bar = catalogueNavigationBar(screen.get());
    EXPECT_EQ(gtk_widget_get_parent(phoneButton), bar);
    EXPECT_EQ(gtk_widget_get_ancestor(phoneButton, ADW_TYPE_HEADER_BAR), nullptr);
    // Measures the button relative to the bar on every call, so the checks that poll see new
    // values as the layout settles.
    auto bounds = [&] {
        graphene_rect_t rect = GRAPHENE_RECT_INIT(0, 0, 0, 0);
        EXPECT_TRUE(gtk_widget_compute_bounds(phoneButton, bar, &rect));
        return rect;
    };
    EXPECT_EQ(eventually([&] { return static_cast<int>(bounds().size.width); }, 44), 44);
    EXPECT_EQ(static_cast<int>(bounds().size.height), 44);
    // The gap on the right is the bar's width less the button's right edge. In a bar 360 wide a
    // button 44 wide must start at 310 to leave 6. The gap below it is 4.
    EXPECT_EQ(eventually([&] { return static_cast<int>(gtk_widget_get_width(bar) - (bounds().origin.x + bounds().size.width)); }, 6), 6);
    EXPECT_EQ(static_cast<int>(gtk_widget_get_height(bar) - (bounds().origin.y + bounds().size.height)), 4);
    setCurrentIdiom(DeviceIdiom::desktop);
}

TEST_F(CatalogueScreen, ScreenGoneBeforeTheDownloadEndsShowsAndStoresNothing)
{
    world.server.route("/slow.txt", velmora::testing::Response(200, "||slow.example^\n", {}, 0));
    std::string slowCategory = "[{\"title\":\"general\",\"list\":[" + item(5, "Slow", world.server.url("/slow.txt"), false) + "]}]";
    // Replaces the catalogues from SetUp with one slow list; this has to happen before the screen
    // opens and reads them.
    world.install(slowCategory, regional);
    open<SafariViewController>(VM_TYPE_SAFARI_VIEW_CONTROLLER);
    pressSwitch(0, 0);
    // Waits until the request has reached the server, so the screen really goes away with a
    // download under way.
    ASSERT_TRUE(waitUntil([&] { return world.server.requests("/slow.txt") == 1; }));
    ::testing::internal::CaptureStdout();
    destroyAllWindows();
    screen.reset();
    // The release line appears as soon as the window and the fixture's reference are gone, so the
    // running download does not keep the screen alive.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "‼️‼️‼️‼️==deinit==⚠️⚠️⚠️⚠️⚠️⚠️ SafariViewController\n");
    // Gives a late answer the chance to arrive; nothing may be stored from it.
    iterate(100);
    EXPECT_FALSE(stored(CatalogueKind::category));
}

} // namespace
} // namespace velmora::screens

namespace velmora::screens {
namespace {

// Adds one list that is refused and one that is accepted through the same dialog, then removes the
// accepted one, checking the rows and the container file after each step.
TEST_F(CatalogueScreen, CustomListsAreAddedByAddressCheckedAndRemoved)
{
    world.server.route("/mine.txt", velmora::testing::Response(200, "! Title: Mine\n||mine.example^\n"));
    world.server.route("/portal", velmora::testing::Response(200, "<html><body>Sign in</body></html>"));
    open<RegionViewController>(VM_TYPE_REGION_VIEW_CONTROLLER);
    EXPECT_EQ(catalogueCustomLists(screen.get()), nullptr) << "the category screen's only";
    open<SafariViewController>(VM_TYPE_SAFARI_VIEW_CONTROLLER);
    GtkListBox* section = catalogueCustomLists(screen.get());
    ASSERT_NE(section, nullptr);
    // The add row is the last row of the section, so an empty index 1 means there are no custom
    // lists.
    EXPECT_EQ(gtk_list_box_get_row_at_index(section, 1), nullptr) << "only the add row";

    // Looks the section up again on every call instead of keeping the pointer, then enters the
    // address and answers as the add button would. The window is destroyed explicitly after the
    // response, and the busy overlay must still be there: the check goes on without the dialog.
    auto addThroughTheDialog = [&](const std::string& address) {
        press(customListsAddButton(catalogueCustomLists(screen.get())));
        AdwMessageDialog* dialog = customListsDialog(catalogueCustomLists(screen.get()));
        ASSERT_NE(dialog, nullptr);
        gtk_editable_set_text(customListsDialogAddress(dialog), address.c_str());
        adw_message_dialog_response(dialog, customListsAddResponse);
        gtk_window_destroy(GTK_WINDOW(dialog));
        EXPECT_TRUE(progressHudIsBusy(currentHud(VM_BASE_VIEW_CONTROLLER(screen.get()))));
        ASSERT_TRUE(waitUntil([&] { return settled(); }));
    };

    // A web page is refused, and the message says why.
    addThroughTheDialog(world.server.url("/portal"));
    auto shown = overlays();
    ASSERT_EQ(shown.size(), 1u);
    // Only the start of the message is compared, so the rest of the reason can change.
    EXPECT_EQ(progressHudText(shown[0]).rfind("The filter list was not added:\nnot a filter list", 0), 0u) << progressHudText(shown[0]);
    EXPECT_EQ(progressHudIconName(shown[0]), "hud_error");
    EXPECT_EQ(gtk_list_box_get_row_at_index(catalogueCustomLists(screen.get()), 1), nullptr);

    addThroughTheDialog(world.server.url("/mine.txt"));
    section = catalogueCustomLists(screen.get());
    // The new list takes row 0 and pushes the add row to 1.
    auto* row = ADW_ACTION_ROW(gtk_list_box_get_row_at_index(section, 0));
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)), "Mine");
    // The title comes from the "! Title:" line of the file. That line is no rule, so the count is
    // 1.
    EXPECT_EQ(std::string(adw_action_row_get_subtitle(row)), world.server.url("/mine.txt") + "\nUpdated just now · 1 rule");
    EXPECT_TRUE(std::filesystem::exists(world.services->paths().container() / "10000.json"));
    auto reloads = world.blockers->reloads();
    // The record was not cleared in this test, so the single reload also shows that the refused
    // page caused none.
    EXPECT_EQ(std::count(reloads.begin(), reloads.end(), "com.vorlet.net.custom"), 1);

    press(customListsRemoveButton(section, 0));
    EXPECT_EQ(gtk_list_box_get_row_at_index(catalogueCustomLists(screen.get()), 1), nullptr);
    // Removing a list deletes its converted rules too, so they cannot stay in effect without a row
    // to remove them by.
    EXPECT_FALSE(std::filesystem::exists(world.services->paths().container() / "10000.json"));
}

} // namespace
} // namespace velmora::screens
