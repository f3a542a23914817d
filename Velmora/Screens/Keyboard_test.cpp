// The shell as a keyboard user meets it: the folded split view's way back,
// the app's actions with their accelerators and shortcuts window, the
// actions a busy overlay disables, the presented windows' titles and
// close keys, and a list's switch reached by Tab and flipped by Space or
// Enter.
#include "Velmora/Screens/AppActions.h"
#include "Velmora/Screens/CatalogueViewController.h"
#include "Velmora/Screens/DeviceIdiom.h"
#include "Velmora/Screens/NewSplitLeftViewController.h"
#include "Velmora/Screens/PageIndicator.h"
#include "Velmora/Screens/Presentation.h"
#include "Velmora/Screens/ProgressHud.h"
#include "Velmora/Screens/SafariTableViewCell.h"
#include "Velmora/Screens/SafariViewController.h"
#include "Velmora/Screens/SafariViewExtensionGuideController.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/ScreensTesting.h"
#include "Velmora/Screens/SettingsViewController.h"
#include "Velmora/Screens/SplitViewController.h"
#include "Velmora/Screens/TabBarViewController.h"

#include <set>

namespace velmora::screens {
namespace {

using namespace testing;

// One section holding one list, marked open. The address is pasted into the JSON unescaped, so it
// must not contain quotes or backslashes.
std::string openListCatalogue(const std::string& url)
{
    return "[{\"title\":\"general\",\"list\":[{\"id\":1,\"icon\":\"\",\"title\":\"One\",\"description\":\"d\",\"count\":0,"
           "\"name\":\"n\",\"url\":\""
        + url + "\",\"open\":true}]}]";
}

// Runs the shell with a catalogue of one list, whose one rule comes from a local test server, so a
// refresh or a switch has something to fetch. The desktop idiom is the default here; the phone
// test sets its own.
class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        setCurrentIdiom(DeviceIdiom::desktop);
        // Served before any screen starts, because the first start already installs the lists that
        // are on.
        world.server.route("/list.txt", velmora::testing::Response(200, "||ads.example^\n"));
        std::string catalogue = openListCatalogue(world.server.url("/list.txt"));
        world.install(catalogue, "[]");
        // Stored as the user left it: the one list switched on.
        world.userDefaults->setData("kSafariRuleList", Bytes(catalogue.begin(), catalogue.end()));
    }
    void TearDown() override
    {
        // The application outlives the test, so its windows are closed here, before the next test
        // looks for new ones.
        destroyAllWindows();
    }

    // The registered application (one for the whole run: a name on the bus
    // is registered once) with its actions, and a main window showing
    // `content`, as the app starts.
    GtkWindow* appWindow(GtkWidget* content, int width = 1000)
    {
        // A static local, so the lambda runs at the first call and later tests share its
        // application. Failures use EXPECT, as gtest's ASSERT cannot be used in a function that
        // returns a value.
        static GtkApplication* shared = [] {
            auto* made = GTK_APPLICATION(adw_application_new("org.velmora.Velmora.KeyboardTests", G_APPLICATION_NON_UNIQUE));
            EXPECT_TRUE(g_application_register(G_APPLICATION(made), nullptr, nullptr));
            g_application_set_default(G_APPLICATION(made));
            installAppActions(made);
            return made;
        }();
        application = shared;
        GtkWidget* window = adw_application_window_new(application);
        // Needed for each window: "win." actions live on the window itself, unlike the "app." ones
        // installed once above.
        installWindowActions(GTK_APPLICATION_WINDOW(window));
        gtk_window_set_default_size(GTK_WINDOW(window), width, 700);
        setWindowContent(GTK_WINDOW(window), content);
        gtk_window_present(GTK_WINDOW(window));
        // A width above zero shows that the content has been laid out, which folding and focus
        // moves depend on.
        waitUntil([&] { return gtk_widget_get_width(content) > 0; });
        iterate(50);
        // The first start installs the lists that show on, under a busy
        // overlay that turns the actions off: the tests start after it.
        EXPECT_TRUE(waitUntil([] { return !actionsBusy(); }));
        return GTK_WINDOW(window);
    }

    // Takes the last entry of the list as the newest window. The result is null while no other
    // window is open, which lets waitUntil poll it.
    GtkWindow* newestWindowBesides(GtkWindow* window)
    {
        auto windows = toplevelsExcept(window);
        return windows.empty() ? nullptr : windows.back();
    }

    ScreenWorld world;
    GtkApplication* application = nullptr;
};

// The leaflet's visible child; once folded, this is the one column on show.
GtkWidget* visibleColumn(SplitViewController* split)
{
    return adw_leaflet_get_visible_child(splitViewLeaflet(split));
}

// Looks at the first header bar in the menu column, and answers false when there is none.
bool menuShowsWindowButtons(SplitViewController* split)
{
    auto bars = findAll(GTK_WIDGET(splitViewMenu(split)), [](GtkWidget* widget) { return ADW_IS_HEADER_BAR(widget); });
    return !bars.empty() && adw_header_bar_get_show_end_title_buttons(ADW_HEADER_BAR(bars.front()));
}

TEST_F(Keyboard, FoldedSplitViewHasABackButtonAndTheMenuTheWindowButtons)
{
    struct Case {
        int width;
        bool folded;
    };
    // One width on each side of the folding point: 1000 keeps the columns side by side, 420 leaves
    // room for one.
    for (const Case& test : { Case { 1000, false }, Case { 420, true } }) {
        SCOPED_TRACE(test.width);
        SplitViewController* split = splitViewControllerNew();
        showInWindow(GTK_WIDGET(split), test.width, 700);
        // Checked first, since the expectations below are compared with test.folded.
        ASSERT_EQ(adw_leaflet_get_folded(splitViewLeaflet(split)), test.folded);
        GtkButton* back = splitViewBackButton(split);
        // A missing button and a hidden one count alike as not shown.
        EXPECT_EQ(back && gtk_widget_get_visible(GTK_WIDGET(back)), test.folded);
        EXPECT_EQ(menuShowsWindowButtons(split), test.folded);
        if (!test.folded) {
            destroyAllWindows();
            continue;
        }
        // Folded, the content shows first; back goes to the menu, and the
        // entry already chosen comes back to it.
        GtkWidget* content = visibleColumn(split);
        EXPECT_EQ(gtk_widget_get_first_child(content), GTK_WIDGET(splitViewSafariVC(split)));
        // The tooltip is read only when the widget's role is button; another role yields null,
        // which fails the comparison with "Back".
        EXPECT_STREQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(back)) == GTK_ACCESSIBLE_ROLE_BUTTON
                ? gtk_widget_get_tooltip_text(GTK_WIDGET(back)) : nullptr,
            "Back");
        press(back);
        EXPECT_NE(visibleColumn(split), content);
        // Choosing the entry that is already active has to bring back the same content column, not
        // leave the user in the menu.
        press(menuButton(splitViewMenu(split), MenuAction::safari));
        EXPECT_EQ(visibleColumn(split), content);
        // Another entry's screen gets its own back button.
        press(menuButton(splitViewMenu(split), MenuAction::region));
        EXPECT_EQ(visibleColumn(split), content);
        // Asked for again, because the button belongs to the screen on show; the old pointer would
        // test the earlier screen's button.
        GtkButton* regionBack = splitViewBackButton(split);
        ASSERT_NE(regionBack, nullptr);
        EXPECT_NE(regionBack, back);
        EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(regionBack)));
        destroyAllWindows();
    }
}

TEST_F(Keyboard, EveryActionHasItsAcceleratorAndIsListedInTheShortcutsWindow)
{
    // Called for its set-up: it registers the application and installs the actions whose
    // accelerators are read below.
    appWindow(GTK_WIDGET(splitViewControllerNew()));
    struct Expected {
        const char* action;
        const char* accelerator;
    };
    // Each accelerator has to be among its action's keys, so an action may have further keys as
    // well.
    const Expected expected[] = {
        { "app.quit", "<Control>q" },
        { "win.refresh", "<Control>r" },
        { "win.settings", "<Control>comma" },
        { "win.guide", "F1" },
        { "win.show-help-overlay", "<Control>question" },
    };
    GtkWindow* shortcuts = newShortcutsWindow();
    std::set<std::string> listed;
    for (GtkWidget* shortcut : findAll(GTK_WIDGET(shortcuts), [](GtkWidget* w) { return GTK_IS_SHORTCUTS_SHORTCUT(w); })) {
        char* name = nullptr;
        char* title = nullptr;
        // g_object_get hands out copies, which is why both strings are freed. The action name can
        // be null for an entry that names no action.
        g_object_get(shortcut, "action-name", &name, "title", &title, nullptr);
        if (name)
            listed.insert(name);
        // A title that starts with "label_" would be a localization key shown in place of its
        // text.
        EXPECT_FALSE(g_str_has_prefix(title, "label_")) << title;
        g_free(name);
        g_free(title);
    }
    gtk_window_destroy(shortcuts);
    for (const Expected& entry : expected) {
        SCOPED_TRACE(entry.action);
        char** accels = gtk_application_get_accels_for_action(application, entry.action);
        ASSERT_NE(accels, nullptr);
        EXPECT_TRUE(g_strv_contains(accels, entry.accelerator));
        g_strfreev(accels);
        EXPECT_TRUE(listed.contains(entry.action));
    }
    // Looked up by bare name: the "app." prefix stands for the group and is not part of the
    // action's name.
    for (const char* name : { "quit", "about", "open-browser" })
        EXPECT_TRUE(g_action_group_has_action(G_ACTION_GROUP(application), name)) << name;
}

TEST_F(Keyboard, MainMenuOpensTheBrowserAndTheAboutWindow)
{
    GtkWindow* window = appWindow(GTK_WIDGET(splitViewControllerNew()));
    // Has to exist before the action runs, so that it can record what is opened.
    UriRecorder recorder;
    g_action_group_activate_action(G_ACTION_GROUP(application), "open-browser", nullptr);
    EXPECT_EQ(recorder.opened, std::vector<std::string> { "velmora browse" });

    // The menu offers it, and the About window names the project.
    GMenuModel* menu = newPrimaryMenu(true);
    std::set<std::string> actions;
    // The menu's top level holds sections and the entries sit one level down, so each section link
    // is followed and then released.
    for (int section = 0; section < g_menu_model_get_n_items(menu); ++section) {
        GMenuModel* items = g_menu_model_get_item_link(menu, section, G_MENU_LINK_SECTION);
        for (int item = 0; item < g_menu_model_get_n_items(items); ++item) {
            char* action = nullptr;
            g_menu_model_get_item_attribute(items, item, G_MENU_ATTRIBUTE_ACTION, "s", &action);
            // An entry without an action adds an empty string, which makes the comparison below
            // fail instead of passing unnoticed.
            actions.insert(action ? action : "");
            g_free(action);
        }
        g_object_unref(items);
    }
    g_object_unref(menu);
    // Compared as sets, so the order of the entries is not tested.
    EXPECT_EQ(actions, (std::set<std::string> { "win.settings", "app.open-browser", "win.show-help-overlay", "app.about" }));

    g_action_group_activate_action(G_ACTION_GROUP(application), "about", nullptr);
    EXPECT_TRUE(waitUntil([&] { return newestWindowBesides(window) != nullptr; }));
    GtkWindow* about = newestWindowBesides(window);
    ASSERT_TRUE(about && ADW_IS_ABOUT_WINDOW(about));
    auto* info = ADW_ABOUT_WINDOW(about);
    EXPECT_STREQ(adw_about_window_get_application_name(info), "Velmora");
    EXPECT_STREQ(adw_about_window_get_version(info), "1.0.0");
    EXPECT_STREQ(adw_about_window_get_website(info), "https://velmora.org");
    EXPECT_STREQ(adw_about_window_get_issue_url(info), "https://velmora.org/issues");
    EXPECT_EQ(adw_about_window_get_license_type(info), GTK_LICENSE_GPL_3_0);
    EXPECT_EQ(gtk_window_get_transient_for(about), window);
}

TEST_F(Keyboard, RefreshActionUpdatesTheListsOnScreenAndABusyOverlayDisablesTheActions)
{
    SplitViewController* split = splitViewControllerNew();
    GtkWindow* window = appWindow(GTK_WIDGET(split));
    auto* screen = VM_CATALOGUE_VIEW_CONTROLLER(splitViewSafariVC(split));
    // Waits for loaded sections and an idle controller, so the refresh below is not mixed up with
    // work from the start.
    ASSERT_TRUE(waitUntil([&] { return catalogueNumberOfSections(screen) > 0 && !catalogueController(screen).isBusy(); }));
    auto enabled = [&](GActionGroup* group, const char* name) { return g_action_group_get_action_enabled(group, name) != 0; };

    // The action starts the refresh within this call: the overlay is checked at once, before the
    // main loop turns.
    g_action_group_activate_action(G_ACTION_GROUP(window), "refresh", nullptr);
    ProgressHud* busy = currentHud(VM_BASE_VIEW_CONTROLLER(screen));
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(progressHudIsBusy(busy));
    for (const char* name : { "refresh", "settings", "guide", "show-help-overlay" })
        EXPECT_FALSE(enabled(G_ACTION_GROUP(window), name)) << name;
    EXPECT_FALSE(enabled(G_ACTION_GROUP(application), "about"));
    EXPECT_TRUE(enabled(G_ACTION_GROUP(application), "quit")) << "quitting stays possible";

    ASSERT_TRUE(waitUntil([&] { return currentHud(VM_BASE_VIEW_CONTROLLER(screen)) == nullptr && !catalogueController(screen).isBusy(); }));
    // One list is on, so one refresh counts one success.
    EXPECT_EQ(catalogueController(screen).succeedCount(), 1);
    EXPECT_FALSE(actionsBusy());
    for (const char* name : { "refresh", "settings", "guide", "show-help-overlay" })
        EXPECT_TRUE(enabled(G_ACTION_GROUP(window), name)) << name;
    EXPECT_TRUE(enabled(G_ACTION_GROUP(application), "about"));
}

TEST_F(Keyboard, TabReachesAListsSwitchAndSpaceOrEnterFlipsIt)
{
    SplitViewController* split = splitViewControllerNew();
    GtkWindow* window = appWindow(GTK_WIDGET(split));
    auto* screen = VM_CATALOGUE_VIEW_CONTROLLER(splitViewSafariVC(split));
    ASSERT_TRUE(waitUntil([&] { return catalogueNumberOfSections(screen) > 0 && !catalogueController(screen).isBusy(); }));
    auto* row = VM_SAFARI_TABLE_VIEW_CELL(catalogueRow(screen, 0, 0));
    GtkSwitch* toggle = safariTableViewCellOpenSwitch(row);
    ASSERT_TRUE(gtk_switch_get_state(toggle)) << "installed at the start";

    // Tab, from the window's first control on, comes to the list's switch.
    GtkWidget* focused = nullptr;
    // Null is not a switch, so the loop also goes on while nothing has the focus. Sixty stops
    // bound it: if no switch is reached, the check below fails instead of the loop running
    // forever.
    for (int stop = 0; stop < 60 && !GTK_IS_SWITCH(focused); ++stop) {
        gtk_widget_child_focus(GTK_WIDGET(window), GTK_DIR_TAB_FORWARD);
        focused = gtk_window_get_focus(window);
    }
    // The first switch that Tab meets has to be this list's own.
    ASSERT_EQ(focused, GTK_WIDGET(toggle));

    // Space switches the list off at once; Enter on again, once it is back.
    ASSERT_TRUE(runShortcut(GTK_WIDGET(window), "space"));
    // No waiting here: switching off takes effect within the key press, in the switch and in the
    // controller's lists alike.
    EXPECT_FALSE(gtk_switch_get_state(toggle));
    EXPECT_FALSE(catalogueController(screen).ruleLists()[0].list[0].open);
    ASSERT_TRUE(runShortcut(GTK_WIDGET(window), "Return"));
    // Switching on needs the list installed again, so the controller has to come to rest before
    // the state is read.
    ASSERT_TRUE(waitUntil([&] { return !catalogueController(screen).isBusy(); }));
    EXPECT_TRUE(gtk_switch_get_state(toggle));
    EXPECT_TRUE(catalogueController(screen).ruleLists()[0].list[0].open);
    EXPECT_EQ(gtk_window_get_focus(window), GTK_WIDGET(toggle)) << "the focus stays on the switch";
}

TEST_F(Keyboard, GuideAndSettingsOpenInTitledWindowsThatEscapeAndControlWClose)
{
    SplitViewController* split = splitViewControllerNew();
    GtkWindow* window = appWindow(GTK_WIDGET(split));
    struct Case {
        const char* action;
        const char* title;
        const char* key;
    };
    // The cases also share out the closing keys: Escape closes the guide, Control and W the
    // settings.
    for (const Case& test : { Case { "guide", "Turn on blocking", "Escape" }, Case { "settings", "Settings", "<Control>w" } }) {
        SCOPED_TRACE(test.action);
        g_action_group_activate_action(G_ACTION_GROUP(window), test.action, nullptr);
        // Waited for, not counted in main-loop turns: a loaded machine takes longer.
        ASSERT_TRUE(waitUntil([&] { return newestWindowBesides(window) != nullptr; }));
        GtkWindow* presented = newestWindowBesides(window);
        EXPECT_STREQ(gtk_window_get_title(presented), test.title);
        EXPECT_EQ(gtk_window_get_transient_for(presented), window);
        ASSERT_TRUE(runShortcut(GTK_WIDGET(presented), test.key));
        // Waited for as well, so that the next case finds no leftover window and does not take it
        // for the newest.
        EXPECT_TRUE(waitUntil([&] { return toplevelsExcept(window).empty(); }));
    }
}

TEST_F(Keyboard, SettingsActionOnPhonesShowsTheSettingsTab)
{
    // Overrides the fixture's choice before the tab bar is built.
    setCurrentIdiom(DeviceIdiom::phone);
    TabBarViewController* tabs = tabBarViewControllerNew();
    GtkWindow* window = appWindow(GTK_WIDGET(tabs), 400);
    g_action_group_activate_action(G_ACTION_GROUP(window), "settings", nullptr);
    // Index 2 is the third tab. The action that opens a window on the desktop switches tabs here,
    // so no second window may appear.
    EXPECT_EQ(adw_view_stack_get_visible_child(tabBarStack(tabs)), tabBarScreen(tabs, 2));
    EXPECT_TRUE(toplevelsExcept(window).empty());
}

TEST_F(Keyboard, GuidePagesWithItsDotsAndTheArrowKeys)
{
    auto guide = instantiateScreen<SafariViewExtensionGuideController>("Safari", VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER);
    showInWindow(GTK_WIDGET(guide.get()), 420, 760);
    AdwCarousel* carousel = guideCollectionView(guide.get());
    PageIndicator* dots = guidePageControl(guide.get());
    // Waits until the carousel rests exactly on the page, since a move can pass through fractions
    // such as 4.5.
    auto at = [&](int page) { return waitUntil([&] { return adw_carousel_get_position(carousel) == page; }); };
    for (int page = 0; page < guidePageCount; ++page) {
        SCOPED_TRACE(page);
        GtkWidget* dot = pageIndicatorDot(dots, page);
        ASSERT_TRUE(GTK_IS_BUTTON(dot));
        EXPECT_TRUE(gtk_widget_get_focusable(dot));
        // Tooltips count from one: dot 0 reads "Page 1".
        EXPECT_EQ(std::string(gtk_widget_get_tooltip_text(dot)), "Page " + std::to_string(page + 1));
    }
    press(GTK_BUTTON(pageIndicatorDot(dots, 4)));
    EXPECT_TRUE(at(4));
    // Called by hand to play the end of a scroll, after which the dots have to agree with page 4.
    guideScrollViewDidEndDecelerating(guide.get());
    EXPECT_EQ(pageIndicatorCurrentPage(dots), 4);

    // The keys, through the guide's own shortcuts.
    struct Step {
        const char* key;
        int page;
    };
    // Continues from page 4 and stops at both ends: Right gives 5, then 6, then 6 again on the
    // last page. Left goes back to 5, Home to 0, where another Left stays at 0, and End returns to
    // 6.
    for (const Step& step : { Step { "Right", 5 }, Step { "Right", 6 }, Step { "Right", 6 }, Step { "Left", 5 },
             Step { "Home", 0 }, Step { "Left", 0 }, Step { "End", 6 } }) {
        SCOPED_TRACE(step.key);
        ASSERT_TRUE(runShortcut(GTK_WIDGET(guide.get()), step.key));
        EXPECT_TRUE(at(step.page)) << adw_carousel_get_position(carousel);
    }
}

} // namespace
} // namespace velmora::screens
