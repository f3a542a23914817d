/*
 * Defines the actions behind the menus and keyboard shortcuts, and turns most of them off while
 * the app is busy. One counter decides: setActionsBusy() changes it and applyBusy() carries the
 * result to the application and its windows, while the install functions apply it to newly added
 * actions. Window handlers look up the window's content first, then act on it or present another
 * screen from it. Menus, accelerators and the busy lists refer to actions by name alone, so a
 * renamed action has to be changed in each of them.
 */
#include "Velmora/Screens/AppActions.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/CatalogueViewController.h"
#include "Velmora/Screens/DeviceIdiom.h"
#include "Velmora/Screens/Presentation.h"
#include "Velmora/Screens/SafariViewExtensionGuideController.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/SettingsViewController.h"
#include "Velmora/Screens/TabBarViewController.h"
#include "Velmora/Screens/UriLauncher.h"
#include "Velmora/Screens/WidgetTree.h"
#include "Velmora/Screens/WindowLayer.h"
#include "Velmora/Support/AppSettings.h"
#include "Velmora/Support/DeviceInfoManger.h"

#include <adwaita.h>

#include <string>

namespace velmora::screens {

namespace {

// A count and not a flag, because overlays can overlap: after two starts and one end it is 1, and
// the actions stay disabled.
int busyCount = 0;

// The actions a busy overlay disables: every one but quitting.
constexpr const char* busyAppActions[] = { "about", "open-browser" };
// "show-help-overlay" has no entry in windowEntries; GTK adds that action when the window is given
// its help overlay.
constexpr const char* busyWindowActions[] = { "refresh", "settings", "guide", "show-help-overlay" };

// A name the map does not hold is skipped, as is an action that is not a GSimpleAction, the type
// whose enabled state can be set from outside.
void setEnabled(GActionMap* map, const char* name, bool enabled)
{
    GAction* action = g_action_map_lookup_action(map, name);
    if (action && G_IS_SIMPLE_ACTION(action))
        g_simple_action_set_enabled(G_SIMPLE_ACTION(action), enabled);
}

void applyBusy(GtkApplicationWindow* window)
{
    for (const char* name : busyWindowActions)
        setEnabled(G_ACTION_MAP(window), name, busyCount == 0);
}

// Brings every window in line with the count. Without a default GTK application there is nothing
// to update.
void applyBusy()
{
    GApplication* application = g_application_get_default();
    if (!application || !GTK_IS_APPLICATION(application))
        return;
    for (const char* name : busyAppActions)
        setEnabled(G_ACTION_MAP(application), name, busyCount == 0);
    for (GList* item = gtk_application_get_windows(GTK_APPLICATION(application)); item; item = item->next) {
        // The application may also list plain windows, which have no action map to look names up
        // in.
        if (GTK_IS_APPLICATION_WINDOW(item->data))
            applyBusy(GTK_APPLICATION_WINDOW(item->data));
    }
}

GtkWidget* contentOf(gpointer window)
{
    return windowContent(GTK_WINDOW(window));
}

void onRefresh(GSimpleAction*, GVariant*, gpointer window)
{
    // The catalogue on screen; none is when another page is shown.
    GtkWidget* screen = findDescendant(contentOf(window), [](GtkWidget* widget) {
        // A page that is not shown can still be in the widget tree, so the type alone is not
        // enough; the mapped test picks the one being displayed.
        return VM_IS_CATALOGUE_VIEW_CONTROLLER(widget) && gtk_widget_get_mapped(widget);
    });
    if (screen)
        catalogueController(VM_CATALOGUE_VIEW_CONTROLLER(screen)).refreshClick();
}

void onSettings(GSimpleAction*, GVariant*, gpointer window)
{
    GtkWidget* content = contentOf(window);
    // With a tab bar as the content, the settings are already one of its pages, so this switches
    // to that page and presents no second copy.
    if (content && VM_IS_TAB_BAR_VIEW_CONTROLLER(content)) {
        adw_view_stack_set_visible_child_name(tabBarStack(VM_TAB_BAR_VIEW_CONTROLLER(content)), "tab2");
        return;
    }
    if (!content)
        return;
    auto settings = instantiateScreen<SettingsViewController>("Main", VM_TYPE_SETTINGS_VIEW_CONTROLLER);
    presentScreen(content, VM_BASE_VIEW_CONTROLLER(settings.get()), false);
}

void onGuide(GSimpleAction*, GVariant*, gpointer window)
{
    GtkWidget* content = contentOf(window);
    if (!content)
        return;
    auto guide = instantiateScreen<SafariViewExtensionGuideController>("Safari", VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER);
    presentScreen(content, VM_BASE_VIEW_CONTROLLER(guide.get()), currentIdiom() == DeviceIdiom::phone);
}

void onQuit(GSimpleAction*, GVariant*, gpointer application)
{
    // Closing the windows lets each screen finish as it does on a close.
    GList* windows = g_list_copy(gtk_application_get_windows(GTK_APPLICATION(application)));
    // Walks a copy because destroying a window takes it out of the application's own list, which
    // would pull the nodes from under the loop.
    for (GList* item = windows; item; item = item->next)
        gtk_window_destroy(GTK_WINDOW(item->data));
    // Frees the copied nodes only; the windows are not owned by the list.
    g_list_free(windows);
}

void onAbout(GSimpleAction*, GVariant*, gpointer application)
{
    // The active window may be null; presentAboutWindow() then leaves the dialog without a parent.
    presentAboutWindow(gtk_application_get_active_window(GTK_APPLICATION(application)));
}

void onOpenBrowser(GSimpleAction*, GVariant*, gpointer)
{
    uriLauncher().openBrowser();
}

// The handlers receive the application as their last argument, passed as user data in
// installAppActions(); those in windowEntries receive their window. The null fields mean no
// parameter and no state.
const GActionEntry appEntries[] = {
    { "quit", onQuit, nullptr, nullptr, nullptr, { 0 } },
    { "about", onAbout, nullptr, nullptr, nullptr, { 0 } },
    { "open-browser", onOpenBrowser, nullptr, nullptr, nullptr, { 0 } },
};

const GActionEntry windowEntries[] = {
    { "refresh", onRefresh, nullptr, nullptr, nullptr, { 0 } },
    { "settings", onSettings, nullptr, nullptr, nullptr, { 0 } },
    { "guide", onGuide, nullptr, nullptr, nullptr, { 0 } },
};

struct Accelerator {
    const char* action;
    // Ends with a null, as GTK requires, which leaves room for two shortcuts. "win.refresh" uses
    // both, so a third needs a larger array.
    const char* keys[3];
};

// The prefix selects the action map: "app." is looked up in the application and "win." in the
// window, so these are set once and work for each main window.
const Accelerator accelerators[] = {
    { "app.quit", { "<Control>q", nullptr } },
    { "win.refresh", { "<Control>r", "F5", nullptr } },
    { "win.settings", { "<Control>comma", nullptr } },
    { "win.guide", { "F1", nullptr } },
    { "win.show-help-overlay", { "<Control>question", nullptr } },
};

// Treats a value as a translation key only if it starts with "label_": "label_menu_about" is
// replaced, while a null or ordinary text is left alone. g_object_get() returns a copy, hence the
// g_free().
void localizeProperty(GObject* object, const char* property)
{
    char* text = nullptr;
    g_object_get(object, property, &text, nullptr);
    if (text && g_str_has_prefix(text, "label_"))
        g_object_set(object, property, localized(text).c_str(), nullptr);
    g_free(text);
}

// Visits the whole tree, as the titled widgets sit at different depths inside others, and changes
// only the three kinds that have a title to translate.
void localizeShortcuts(GtkWidget* widget)
{
    if (GTK_IS_SHORTCUTS_SHORTCUT(widget) || GTK_IS_SHORTCUTS_GROUP(widget) || GTK_IS_SHORTCUTS_SECTION(widget))
        localizeProperty(G_OBJECT(widget), "title");
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        localizeShortcuts(child);
}

} // namespace

void installAppActions(GtkApplication* application)
{
    g_action_map_add_action_entries(G_ACTION_MAP(application), appEntries, G_N_ELEMENTS(appEntries), application);
    for (const Accelerator& accelerator : accelerators)
        gtk_application_set_accels_for_action(application, accelerator.action, accelerator.keys);
    applyBusy();
}

void installWindowActions(GtkApplicationWindow* window)
{
    g_action_map_add_action_entries(G_ACTION_MAP(window), windowEntries, G_N_ELEMENTS(windowEntries), window);
    GtkWindow* shortcuts = newShortcutsWindow();
    gtk_application_window_set_help_overlay(window, GTK_SHORTCUTS_WINDOW(shortcuts));
    // The window has taken its own reference, so the one that newShortcutsWindow() handed over is
    // released here.
    g_object_unref(shortcuts);
    // Has to follow the help overlay call, which adds "show-help-overlay"; any earlier, the lookup
    // would miss that action and leave it enabled in a window opened while busy.
    applyBusy(window);
}

// Each call with true needs a matching call with false, or the actions stay disabled.
void setActionsBusy(bool busy)
{
    busyCount += busy ? 1 : -1;
    // An extra false at 0 would give -1, and the next true would then only reach 0 and disable
    // nothing. Resetting to 0 keeps that next call counting as 1.
    if (busyCount < 0)
        busyCount = 0;
    applyBusy();
}

bool actionsBusy()
{
    return busyCount > 0;
}

GMenuModel* newPrimaryMenu(bool withSettings)
{
    GMenu* menu = g_menu_new();
    GMenu* first = g_menu_new();
    if (withSettings)
        g_menu_append(first, localized("label_menu_settings").c_str(), "win.settings");
    g_menu_append(first, localized("label_menu_open_browser").c_str(), "app.open-browser");
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(first));
    // The menu holds its own reference to the section, so the local one is dropped; the same goes
    // for the second section below.
    g_object_unref(first);
    GMenu* second = g_menu_new();
    g_menu_append(second, localized("label_menu_shortcuts").c_str(), "win.show-help-overlay");
    g_menu_append(second, localized("label_menu_about").c_str(), "app.about");
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(second));
    g_object_unref(second);
    return G_MENU_MODEL(menu);
}

GtkWidget* newPrimaryMenuButton(bool withSettings)
{
    GtkWidget* button = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(button), "open-menu-symbolic");
    // Marks this as the window's main menu, which GTK also opens with F10.
    gtk_menu_button_set_primary(GTK_MENU_BUTTON(button), TRUE);
    GMenuModel* menu = newPrimaryMenu(withSettings);
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button), menu);
    // The button keeps the menu alive from here on.
    g_object_unref(menu);
    std::string name = localized("label_menu_main");
    gtk_widget_set_tooltip_text(button, name.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
    return button;
}

GtkWindow* presentAboutWindow(GtkWindow* parent)
{
    auto* about = ADW_ABOUT_WINDOW(adw_about_window_new());
    if (parent)
        gtk_window_set_transient_for(GTK_WINDOW(about), parent);
    // Blocks input to the app's other windows until the dialog is closed.
    gtk_window_set_modal(GTK_WINDOW(about), TRUE);
    const std::string name(AppSettings::appDisplayName);
    adw_about_window_set_application_name(about, name.c_str());
    adw_about_window_set_application_icon(about, "org.velmora.Velmora");
    adw_about_window_set_version(about, DeviceInfoManger::appVersion().c_str());
    adw_about_window_set_developer_name(about, std::string(AppSettings::developerName).c_str());
    adw_about_window_set_website(about, std::string(AppSettings::websiteURL).c_str());
    adw_about_window_set_issue_url(about, std::string(AppSettings::issueTrackerURL).c_str());
    adw_about_window_set_support_url(about, ("mailto:" + std::string(AppSettings::supportMail)).c_str());
    adw_about_window_set_license_type(about, GTK_LICENSE_GPL_3_0);
    adw_about_window_set_copyright(about, std::string(AppSettings::copyright).c_str());
    // Needs a named string because the array below keeps a pointer into it beyond one statement.
    // The temporaries passed to the other setters only have to last for their call, as the setters
    // copy the text.
    const std::string developer(AppSettings::developerName);
    const char* developers[] = { developer.c_str(), nullptr };
    adw_about_window_set_developers(about, developers);
    adw_about_window_add_link(about, localized("label_about_source").c_str(), std::string(AppSettings::sourceURL).c_str());
    std::string translators = localized("label_about_translators");
    // A key that comes back unchanged means no translation was found. In that case, or when the
    // text is empty, no translator credits are set.
    if (translators != "label_about_translators" && !translators.empty())
        adw_about_window_set_translator_credits(about, translators.c_str());
    gtk_window_present(GTK_WINDOW(about));
    return GTK_WINDOW(about);
}

GtkWindow* newShortcutsWindow()
{
    registerScreens();
    GtkBuilder* builder = gtk_builder_new_from_resource("/org/velmora/Velmora/ui/ShortcutsWindow.ui");
    // The builder only lends the object, so the reference must be taken before the builder is
    // released. It is the one the caller receives.
    auto* window = GTK_WINDOW(g_object_ref(gtk_builder_get_object(builder, "ShortcutsWindow")));
    g_object_unref(builder);
    localizeShortcuts(GTK_WIDGET(window));
    return window;
}

} // namespace velmora::screens
