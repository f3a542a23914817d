// Every screen in the language the test runs in, chosen as users choose it
// (LANGUAGE, or LANG's language): no text on screen is a string key
// ("label_…"), and the language is really in effect: its texts show, and a
// right-to-left language lays the screens out right to left. ctest runs
// these in English and in every language of po/LINGUAS (translations.<lang>).
#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/AppActions.h"
#include "Velmora/Screens/CatalogueViewController.h"
#include "Velmora/Screens/CustomListsSection.h"
#include "Velmora/Screens/DeviceIdiom.h"
#include "Velmora/Screens/FeedbackMailer.h"
#include "Velmora/Screens/LaunchViewController.h"
#include "Velmora/Screens/NewSplitLeftViewController.h"
#include "Velmora/Screens/SafariCheckAlertViewController.h"
#include "Velmora/Screens/SafariViewController.h"
#include "Velmora/Screens/SafariViewExtensionGuideController.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/ScreensTesting.h"
#include "Velmora/Screens/SplitViewController.h"
#include "Velmora/Screens/TabBarViewController.h"
#include "Velmora/Screens/AllowListViewController.h"
#include "Velmora/Screens/UserRulesViewController.h"

#include <fstream>
#include <map>
#include <set>

namespace velmora::screens {
namespace {

using namespace testing;

// One category with one entry, enough to fill the screens. None of its texts contains "label_", so
// a match in these tests can only come from the program's own texts.
const std::string catalogue = "[{\"title\":\"general\",\"list\":[{\"id\":1,\"icon\":\"\",\"title\":\"One\",\"description\":\"d\","
                              "\"count\":0,\"name\":\"n\",\"url\":\"\",\"open\":false}]}]";

// The texts a widget shows or has read out: labels, button labels, titles,
// tooltips, placeholders.
void collect(GtkWidget* widget, std::vector<std::string>& texts)
{
    // The getters return null where nothing is set, such as a button without a label, and building
    // a string from null is undefined. Empty texts are dropped too, so they don't count towards
    // the minimum in expectNoKeys().
    auto add = [&](const char* text) {
        if (text && *text)
            texts.emplace_back(text);
    };
    if (GTK_IS_LABEL(widget))
        add(gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_BUTTON(widget))
        add(gtk_button_get_label(GTK_BUTTON(widget)));
    if (ADW_IS_WINDOW_TITLE(widget)) {
        add(adw_window_title_get_title(ADW_WINDOW_TITLE(widget)));
        add(adw_window_title_get_subtitle(ADW_WINDOW_TITLE(widget)));
    }
    if (GTK_IS_WINDOW(widget))
        add(gtk_window_get_title(GTK_WINDOW(widget)));
    if (GTK_IS_ENTRY(widget))
        add(gtk_entry_get_placeholder_text(GTK_ENTRY(widget)));
    if (ADW_IS_PREFERENCES_ROW(widget))
        add(adw_preferences_row_get_title(ADW_PREFERENCES_ROW(widget)));
    add(gtk_widget_get_tooltip_text(widget));
    // Visibility is not looked at, so hidden children are collected as well and a key is found
    // before its widget is ever shown. The walk stays inside one window; other windows need a call
    // of their own.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collect(child, texts);
}

// Heading and body are asked from the dialog itself, with "" in place of null.
void collect(AdwMessageDialog* dialog, std::vector<std::string>& texts)
{
    texts.emplace_back(adw_message_dialog_get_heading(dialog) ? adw_message_dialog_get_heading(dialog) : "");
    texts.emplace_back(adw_message_dialog_get_body(dialog) ? adw_message_dialog_get_body(dialog) : "");
    // The cast picks the widget overload; without it this function would call itself without end.
    collect(GTK_WIDGET(dialog), texts);
}

// Reads a menu from its model, so the menu need not be open. Items without a label add nothing,
// and sections are read recursively. Both the label and the section link are handed over to the
// caller, hence the free and the unref.
void collect(GMenuModel* menu, std::vector<std::string>& texts)
{
    for (int item = 0; item < g_menu_model_get_n_items(menu); ++item) {
        char* label = nullptr;
        if (g_menu_model_get_item_attribute(menu, item, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
            texts.emplace_back(label);
            g_free(label);
        }
        if (GMenuModel* section = g_menu_model_get_item_link(menu, item, G_MENU_LINK_SECTION)) {
            collect(section, texts);
            g_object_unref(section);
        }
    }
}

// Fixture for the tests that look at live screens: it installs the world the screens run in, opens
// a shell and searches the open windows for keys.
class Translated : public ::testing::Test {
protected:
    void SetUp() override { world.install(catalogue, catalogue); }
    void TearDown() override
    {
        // Windows go while `world` still exists, since members are destroyed only after
        // TearDown(). The idiom outlives a test, so it is put back to desktop for the next one.
        destroyAllWindows();
        setCurrentIdiom(DeviceIdiom::desktop);
    }
    // Goes through the launch screen as a real start does and returns once that screen has been
    // replaced. The idiom must be set first: the callers cast the window's content to the split
    // view for desktop and to the tab bar for phone.
    GtkWindow* openShell(DeviceIdiom idiom, int width)
    {
        setCurrentIdiom(idiom);
        auto launch = instantiateScreen<LaunchViewController>("Main", VM_TYPE_LAUNCH_VIEW_CONTROLLER);
        GtkWindow* window = showInWindow(GTK_WIDGET(launch.get()), width, 760);
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a window.
        EXPECT_TRUE(waitUntil([&] { return !VM_IS_LAUNCH_VIEW_CONTROLLER(windowContent(window)); }));
        iterate(100);
        return window;
    }
    // Every window now open, and more texts from elsewhere.
    void expectNoKeys(std::vector<std::string> texts = {})
    {
        for (GtkWindow* window : toplevelsExcept(nullptr))
            collect(GTK_WIDGET(window), texts);
        // Guards against passing on nothing: with no window open, or an empty one, the loop below
        // would find no key and still prove nothing.
        EXPECT_GT(texts.size(), 5u);
        for (const std::string& text : texts)
            EXPECT_EQ(text.find("label_"), std::string::npos) << "a key on screen: " << text;
    }
    ScreenWorld world;
};

// The first two letters of LANGUAGE, so "de_DE:en" gives "de". Unset or empty counts as English.
std::string language()
{
    const char* chosen = g_getenv("LANGUAGE");
    return chosen && *chosen ? std::string(chosen).substr(0, 2) : "en";
}

TEST_F(Translated, TheLanguageInEffectIsTheOneChosen)
{
    // The settings tab's title stands for the whole language. Outside English it only has to
    // differ from "Settings", so a language that uses the same word would fail here. A raw key
    // would pass this line; the other tests look for those.
    std::string shown = localized("label_tabBar_title_3");
    if (language() == "en")
        EXPECT_EQ(shown, "Settings");
    else
        EXPECT_NE(shown, "Settings") << "no " << language() << " text for the settings tab";
    bool rightToLeft = language() == "ar" || language() == "he";
    EXPECT_EQ(gtk_widget_get_default_direction(), rightToLeft ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
}

// Visits the desktop screens through the menu's own buttons and searches all windows after each
// step, because a screen's texts can be found only once it has been built.
TEST_F(Translated, DesktopScreensShowNoKeys)
{
    GtkWindow* window = openShell(DeviceIdiom::desktop, 1100);
    auto* split = VM_SPLIT_VIEW_CONTROLLER(windowContent(window));
    std::vector<std::string> texts;
    // The primary menu's entries are read from a fresh model, as they may not be widgets until the
    // menu opens.
    GMenuModel* menu = newPrimaryMenu(true);
    collect(menu, texts);
    g_object_unref(menu);
    expectNoKeys(texts);
    // The regional screen and a page.
    press(menuButton(splitViewMenu(split), MenuAction::region));
    iterate(100);
    expectNoKeys();
    press(menuButton(splitViewMenu(split), MenuAction::privacy));
    iterate(100);
    expectNoKeys();
    // The custom lists' add dialog on the category screen.
    press(menuButton(splitViewMenu(split), MenuAction::safari));
    iterate(100);
    // Only list boxes with an add button are custom list sections; the first one is enough for the
    // dialog.
    auto sections = findAll(GTK_WIDGET(splitViewSafariVC(split)), [](GtkWidget* widget) {
        return GTK_IS_LIST_BOX(widget) && customListsAddButton(GTK_LIST_BOX(widget)) != nullptr;
    });
    ASSERT_FALSE(sections.empty());
    press(customListsAddButton(GTK_LIST_BOX(sections.front())));
    EXPECT_TRUE(waitUntil([&] { return customListsDialog(GTK_LIST_BOX(sections.front())) != nullptr; }));
    AdwMessageDialog* add = customListsDialog(GTK_LIST_BOX(sections.front()));
    // Stops here if the dialog never came, since collect() would read from null.
    ASSERT_NE(add, nullptr);
    texts.clear();
    collect(add, texts);
    expectNoKeys(texts);
}

TEST_F(Translated, PhoneScreensAndTheirWindowsShowNoKeys)
{
    GtkWindow* window = openShell(DeviceIdiom::phone, 400);
    auto* tabs = VM_TAB_BAR_VIEW_CONTROLLER(windowContent(window));
    // A tab's screen loads when first shown, so each tab is selected before its texts are read. No
    // main loop turn runs in between: loading has to happen during the selection itself.
    for (int tab = 0; tab < 3; ++tab) {
        SCOPED_TRACE(tab);
        adw_view_stack_set_visible_child(tabBarStack(tabs), tabBarScreen(tabs, tab));
        ASSERT_TRUE(viewLoaded(tabBarScreen(tabs, tab)));
        expectNoKeys();
    }
    std::vector<std::string> texts;
    // These texts appear only with a number filled in, which the visits above need not bring
    // about, so they are formatted here with 3.
    for (const char* key : {"label_update_rule_succeed_count_s", "label_list_updated_hours", "label_user_rules_line"})
        texts.push_back(localizedFormat(key, 3));
    expectNoKeys(texts);
}

TEST_F(Translated, GuideDialogsAndOtherScreensShowNoKeys)
{
    // An empty label in a window of its own gives the two dialogs below something to be presented
    // from.
    GtkWidget* anchor = gtk_label_new("");
    GtkWindow* window = showInWindow(anchor);
    auto guide = instantiateScreen<SafariViewExtensionGuideController>("Safari", VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER);
    showInWindow(GTK_WIDGET(guide.get()), 420, 760);
    auto rules = instantiateScreen<UserRulesViewController>("Main", VM_TYPE_USER_RULES_VIEW_CONTROLLER);
    showInWindow(GTK_WIDGET(rules.get()));
    auto allowed = instantiateScreen<AllowListViewController>("Main", VM_TYPE_ALLOW_LIST_VIEW_CONTROLLER);
    showInWindow(GTK_WIDGET(allowed.get()));
    GtkWindow* shortcuts = newShortcutsWindow();
    gtk_window_present(shortcuts);
    iterate(50);
    std::vector<std::string> texts;
    collect(presentNoMailProgram(anchor), texts);
    auto alert = instantiateScreen<SafariCheckAlertViewController>("Safari", VM_TYPE_SAFARI_CHECK_ALERT_VIEW_CONTROLLER);
    AdwMessageDialog* check = checkAlertPresent(alert.get(), anchor);
    ASSERT_NE(check, nullptr);
    collect(check, texts);
    for (const char* response : { checkAlertGotItResponse, checkAlertViewGuideResponse }) {
        // Asking for the label of a response the dialog does not have is an error in libadwaita,
        // so each one is checked first.
        if (adw_message_dialog_has_response(check, response))
            texts.emplace_back(adw_message_dialog_get_response_label(check, response));
    }
    iterate(50);
    expectNoKeys(texts);
    // Destroying drops the reference GTK holds on a toplevel window; the unref then gives up the
    // test's own.
    gtk_window_destroy(shortcuts);
    g_object_unref(shortcuts);
    (void)window;
}

// Each language's table holds every English key, with a text keeping the
// English text's placeholders (what a format fills in).
TEST(Translations, EveryLanguageHasEveryKeyWithItsPlaceholders)
{
    // Reads a .po file line by line into key and text. Only text on the msgid or msgstr line
    // itself is taken, so entries must stay on one line. The header's empty msgid leaves `key`
    // empty and its msgstr is skipped. A file that can't be opened gives an empty table, which the
    // checks below report.
    auto read = [](const std::string& language) {
        std::map<std::string, std::string> table;
        std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/resources/po/" + language + ".po");
        std::string line, key;
        auto quoted = [](const std::string& text) {
            // Takes what lies between the first and the last quote: msgid "abc" gives abc, while
            // "" or a lone quote gives an empty string. Escapes stay as written.
            auto first = text.find('"'), last = text.rfind('"');
            return first == std::string::npos || last <= first ? std::string() : text.substr(first + 1, last - first - 1);
        };
        while (std::getline(in, line)) {
            if (line.starts_with("msgid "))
                key = quoted(line);
            else if (line.starts_with("msgstr ") && !key.empty())
                table[key] = quoted(line);
        }
        return table;
    };
    // Each '%' with the character after it, so "%s of %d" gives {"%d", "%s"}. Moving on by two
    // keeps "%%" a single entry. A multiset ignores order, which a translation may change, but not
    // how often a placeholder occurs.
    auto placeholders = [](const std::string& text) {
        std::multiset<std::string> found;
        for (std::size_t at = text.find('%'); at != std::string::npos && at + 1 < text.size(); at = text.find('%', at + 2))
            found.insert(text.substr(at, 2));
        return found;
    };
    auto english = read("en");
    ASSERT_GT(english.size(), 100u);
    std::ifstream linguas(std::string(VELMORA_SOURCE_DIR) + "/resources/po/LINGUAS");
    std::vector<std::string> languages;
    for (std::string line; std::getline(linguas, line);) {
        // One language per line, and each line is used as the name of its .po file; blank lines
        // and '#' comments are skipped.
        if (!line.empty() && line[0] != '#')
            languages.push_back(line);
    }
    EXPECT_GE(languages.size(), 2u);
    for (const std::string& language : languages) {
        SCOPED_TRACE(language);
        auto translated = read(language);
        for (const auto& [key, text] : english) {
            SCOPED_TRACE(key);
            auto found = translated.find(key);
            // Must stop the test, as the next lines read through `found`. The first missing key
            // therefore also ends the check of the languages after it.
            ASSERT_NE(found, translated.end()) << "no text for the key";
            EXPECT_FALSE(found->second.empty());
            EXPECT_EQ(placeholders(found->second), placeholders(text));
        }
        // The other direction: a key removed or renamed in English must go from every translation
        // too.
        for (const auto& entry : translated)
            EXPECT_TRUE(english.contains(entry.first)) << "a key English does not have: " << entry.first;
    }
}

} // namespace
} // namespace velmora::screens
