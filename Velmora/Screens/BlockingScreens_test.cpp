/*
 * Drives the rules screen and the allow list from the buttons that open them to what they leave on
 * disk and in the user defaults. Each test opens the screen from its parent, finds it through the
 * new top-level window, acts on its controls, and compares the rows shown with the stored data.
 * The test world records every blocker reload, so the tests count reloads after clearing that
 * record. Later checks in a test build on the state left by earlier steps, so their order matters.
 */
#include "Velmora/Platform/AllowList.h"
#include "Velmora/Screens/AllowListViewController.h"
#include "Velmora/Screens/BlockingScreens.h"
#include "Velmora/Screens/DeviceIdiom.h"
#include "Velmora/Screens/NewSplitLeftViewController.h"
#include "Velmora/Screens/Presentation.h"
#include "Velmora/Screens/ProgressHud.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/ScreensTesting.h"
#include "Velmora/Screens/SettingsViewController.h"
#include "Velmora/Screens/UserRulesViewController.h"
#include "Velmora/Updates/UserRules.h"

#include <adwaita.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velmora::screens {
namespace {

using namespace testing;

// A small catalogue with one group and one list, used for both the category and the regional
// catalogue because these tests need a valid one but do not look at it.
const std::string oneList = "[{\"title\":\"general\",\"list\":[{\"id\":1,\"icon\":\"\",\"title\":\"One\",\"description\":\"d\",\"count\":0,\"name\":\"n\"}]}]";

// Reads in binary mode so line ends are compared as written. A file that cannot be opened gives an
// empty text, not an error.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class BlockingScreens : public ::testing::Test {
protected:
    void SetUp() override
    {
        setCurrentIdiom(DeviceIdiom::desktop);
        world.install(oneList, oneList);
    }
    void TearDown() override { destroyAllWindows(); }
    // Takes the last top-level window other than the given one, or null when there is none, which
    // is also how a test sees that a presented window has closed.
    GtkWindow* presentedWindow(GtkWindow* window)
    {
        auto windows = toplevelsExcept(window);
        return windows.empty() ? nullptr : windows.back();
    }
    // Counts the reloads of one blocker since the record was last cleared, so a sequence of
    // actions adds up: two additions and one removal give 3.
    int reloadsOf(const std::string& identifier)
    {
        auto reloads = world.blockers->reloads();
        return static_cast<int>(std::count(reloads.begin(), reloads.end(), identifier));
    }
    // Gives an empty text for an index past the end, so comparing with "" checks that the list has
    // no such row.
    static std::string rowTitle(GtkListBox* list, int index)
    {
        GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, index);
        return row ? adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row)) : "";
    }
    static std::string rowSubtitle(GtkListBox* list, int index)
    {
        GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, index);
        return row ? adw_action_row_get_subtitle(ADW_ACTION_ROW(row)) : "";
    }
    ScreenWorld world;
};

TEST_F(BlockingScreens, MyRulesSavesIntoTheCustomBlockerAndShowsEachFailedRule)
{
    // Opened from the phone's settings, full screen.
    auto settings = instantiateScreen<SettingsViewController>("Main", VM_TYPE_SETTINGS_VIEW_CONTROLLER);
    GtkWindow* window = showInWindow(GTK_WIDGET(settings.get()));
    press(settingsButton(settings.get(), SettingsAction::userRules));
    GtkWindow* presented = presentedWindow(window);
    ASSERT_NE(presented, nullptr);
    EXPECT_TRUE(isPresentedFullScreen(presented));
    auto* screen = VM_USER_RULES_VIEW_CONTROLLER(presentedScreenOf(presented));
    ASSERT_TRUE(VM_IS_USER_RULES_VIEW_CONTROLLER(screen));
    ASSERT_TRUE(viewLoaded(screen));
    EXPECT_EQ(userRulesText(screen), "");
    EXPECT_FALSE(gtk_switch_get_active(userRulesTrustSwitch(screen))) << "scripts are off by default";
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(userRulesFailuresList(screen))));

    // Drops the reloads recorded before this point, so the count below belongs to the save alone.
    world.blockers->clearReloads();
    userRulesSetText(screen, "! mine\n||ads.example^\nexample.org#%#window.x = 1;\n||bad.example^$no-such-option\n");
    press(userRulesSaveButton(screen));
    auto shown = progressHudsOn(GTK_WIDGET(screen));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(progressHudText(shown[0]), "Your rules are saved.");
    EXPECT_EQ(reloadsOf("com.vorlet.net.custom"), 1);
    AppPaths paths = world.services->paths();
    // The text is stored exactly as typed, with the comment and the rejected rules, so the user
    // can mend them later.
    EXPECT_EQ(readFile(paths.userRules()), "! mine\n||ads.example^\nexample.org#%#window.x = 1;\n||bad.example^$no-such-option\n");
    // The literal stands for ads\\.example in the file: the dot is escaped for the regular
    // expression, and JSON doubles the backslash.
    EXPECT_NE(readFile(UserRules::rulesFile(paths)).find("ads\\\\.example"), std::string::npos);

    // The failures, by line: the scriptlet (not trusted) and the unknown option.
    GtkListBox* failures = userRulesFailuresList(screen);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(failures)));
    EXPECT_EQ(rowTitle(failures, 0), "Line 3");
    EXPECT_EQ(rowTitle(failures, 1), "Line 4");
    EXPECT_EQ(rowTitle(failures, 2), "");
    // rfind with position 0 tests for a prefix, so the reason after the dash can be worded freely.
    EXPECT_EQ(rowSubtitle(failures, 1).rfind("||bad.example^$no-such-option — ", 0), 0u) << rowSubtitle(failures, 1);
    EXPECT_STREQ(gtk_label_get_text(userRulesResultLabel(screen)), "1 rule is in effect. 2 rules could not be used:");

    // Allowing scripts is stored and converts the rules again: the scriptlet is kept.
    gtk_switch_set_active(userRulesTrustSwitch(screen), TRUE);
    EXPECT_EQ(world.userDefaults->boolean(UserRules::trustKey), true);
    EXPECT_EQ(rowTitle(failures, 0), "Line 4");
    EXPECT_EQ(rowTitle(failures, 1), "");

    // Opened again, the screen shows what is stored.
    gtk_window_destroy(presented);
    press(settingsButton(settings.get(), SettingsAction::userRules));
    auto* again = VM_USER_RULES_VIEW_CONTROLLER(presentedScreenOf(presentedWindow(window)));
    ASSERT_TRUE(viewLoaded(again));
    // "! mine" and its line break take 7 characters, so the rule starting at 7 shows that the
    // comment was loaded too.
    EXPECT_EQ(userRulesText(again).find("||ads.example^"), 7u);
    EXPECT_TRUE(gtk_switch_get_active(userRulesTrustSwitch(again)));
    EXPECT_EQ(rowTitle(userRulesFailuresList(again), 0), "Line 4");
}

TEST_F(BlockingScreens, AllowListAddsAndRemovesSitesAndReloadsTheBlockers)
{
    // Opened from the desktop menu, in a window of its own size.
    auto menu = instantiateScreen<NewSplitLeftViewController>("Main", VM_TYPE_NEW_SPLIT_LEFT_VIEW_CONTROLLER);
    GtkWindow* window = showInWindow(GTK_WIDGET(menu.get()));
    press(menuButton(menu.get(), MenuAction::allowList));
    GtkWindow* presented = presentedWindow(window);
    ASSERT_NE(presented, nullptr);
    EXPECT_FALSE(isPresentedFullScreen(presented));
    auto* screen = VM_ALLOW_LIST_VIEW_CONTROLLER(presentedScreenOf(presented));
    ASSERT_TRUE(VM_IS_ALLOW_LIST_VIEW_CONTROLLER(screen));
    ASSERT_TRUE(viewLoaded(screen));
    EXPECT_TRUE(gtk_widget_get_visible(allowListEmptyLabel(screen)));

    world.blockers->clearReloads();
    // A whole address is accepted and reduced to its host in lower case: scheme, path and query
    // go, which leaves shop.example.com.
    gtk_editable_set_text(GTK_EDITABLE(allowListEntry(screen)), "https://Shop.Example.COM/cart?x=1");
    press(allowListAddButton(screen));
    gtk_editable_set_text(GTK_EDITABLE(allowListEntry(screen)), "news.example");
    g_signal_emit_by_name(allowListEntry(screen), "activate"); // Enter
    // The site added second comes first, so the rows are in alphabetical order and not in the
    // order of entry.
    EXPECT_EQ(rowTitle(allowListHosts(screen), 0), "news.example");
    EXPECT_EQ(rowTitle(allowListHosts(screen), 1), "shop.example.com");
    EXPECT_FALSE(gtk_widget_get_visible(allowListEmptyLabel(screen)));
    EXPECT_EQ(reloadsOf("com.vorlet.net.general"), 2) << "every blocker ends with the allow list";
    EXPECT_EQ(reloadsOf("com.vorlet.net.custom"), 2);

    // Not a host: said under the entry, nothing stored, the text stays to be mended.
    gtk_editable_set_text(GTK_EDITABLE(allowListEntry(screen)), "not a host!");
    press(allowListAddButton(screen));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(allowListErrorLabel(screen))));
    EXPECT_STRNE(gtk_label_get_text(allowListErrorLabel(screen)), "");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(allowListEntry(screen))), "not a host!");
    // A new AllowList reads the user defaults directly, so this checks what is stored and not what
    // the screen shows.
    EXPECT_EQ(AllowList(*world.userDefaults).hosts(), (std::vector<std::string> { "news.example", "shop.example.com" }));

    // Index 0 is news.example, so shop.example.com moves up to row 0, and the removal makes the
    // third reload.
    press(allowListRemoveButton(screen, 0));
    EXPECT_EQ(AllowList(*world.userDefaults).hosts(), (std::vector<std::string> { "shop.example.com" }));
    EXPECT_EQ(rowTitle(allowListHosts(screen), 0), "shop.example.com");
    EXPECT_EQ(reloadsOf("com.vorlet.net.general"), 3);
    press(allowListDoneButton(screen));
    // The window may need some turns of the main loop to go away, so the test waits for it.
    EXPECT_TRUE(waitUntil([&] { return presentedWindow(window) == nullptr; }));
}

} // namespace
} // namespace velmora::screens
