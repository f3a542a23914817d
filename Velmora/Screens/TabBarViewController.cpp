/*
 * Fills a view stack with three screens, one per tab, while the widget is being constructed. A
 * local table gives the storyboard, type, title key and icon of the tabs; init walks it in order,
 * and makeTab adds the created screen under a name built from its position. tabBarScreen rebuilds
 * that name to find a screen again, so both must use the same format.
 */
#include "Velmora/Screens/TabBarViewController.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/RegionViewController.h"
#include "Velmora/Screens/SafariViewController.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/SettingsViewController.h"

struct _TabBarViewController {
    GtkWidget parent_instance;
    AdwViewStack* stack;
    AdwViewSwitcherBar* switcher;
};

G_DEFINE_TYPE(TabBarViewController, tab_bar_view_controller, GTK_TYPE_WIDGET)

using namespace velmora::screens;

namespace {

struct Tab {
    const char* storyboard;
    // The getter is stored rather than its result, so the type is registered when init calls it.
    GType (*type)();
    const char* titleKey;
    const char* symbol;
};

// The symbol is tinted by the style sheet: the accent for the selected tab,
// the separator colour for the others.
void makeTab(TabBarViewController* self, GtkWidget* screen, const char* titleKey, const char* symbol, int position)
{
    std::string title = velmora::localized(titleKey);
    std::string name = "tab" + std::to_string(position);
    AdwViewStackPage* page = adw_view_stack_add_titled(self->stack, screen, name.c_str(), title.c_str());
    // An empty symbol leaves the page without an icon, but null is not allowed, since the pointer
    // is read here. "globe" becomes "globe-symbolic".
    if (*symbol)
        adw_view_stack_page_set_icon_name(page, (std::string(symbol) + "-symbolic").c_str());
}

} // namespace

static void tab_bar_view_controller_dispose(GObject* object)
{
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_TAB_BAR_VIEW_CONTROLLER);
    // No screen needs releasing here, as the stack holds them and goes away with the children.
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object)))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(tab_bar_view_controller_parent_class)->dispose(object);
}

static void tab_bar_view_controller_class_init(TabBarViewControllerClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = tab_bar_view_controller_dispose;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/ui/TabBarViewController.ui");
    gtk_widget_class_bind_template_child(widgetClass, TabBarViewController, stack);
    gtk_widget_class_bind_template_child(widgetClass, TabBarViewController, switcher);
    gtk_widget_class_set_layout_manager_type(widgetClass, GTK_TYPE_BIN_LAYOUT);
}

static void tab_bar_view_controller_init(TabBarViewController* self)
{
    gtk_widget_init_template(GTK_WIDGET(self));
    // Row order sets the position: the first row becomes "tab0" although its title key ends in 1,
    // and moving a row changes what tabBarScreen returns.
    const Tab tabs[] = {
        { "Safari", safari_view_controller_get_type, "label_tabBar_title_1", "safari" },
        { "Safari", region_view_controller_get_type, "label_tabBar_title_2", "globe" },
        { "Main", settings_view_controller_get_type, "label_tabBar_title_3", "gearshape" },
    };
    int position = 0;
    for (const Tab& tab : tabs) {
        // The local owner lasts for one pass of the loop; afterwards the stack's reference keeps
        // the screen alive.
        auto screen = instantiateScreen<GtkWidget>(tab.storyboard, tab.type());
        makeTab(self, screen.get(), tab.titleKey, tab.symbol, position++);
    }
}

namespace velmora::screens {

TabBarViewController* tabBarViewControllerNew()
{
    return VM_TAB_BAR_VIEW_CONTROLLER(g_object_new(VM_TYPE_TAB_BAR_VIEW_CONTROLLER, nullptr));
}

AdwViewStack* tabBarStack(TabBarViewController* self)
{
    return self->stack;
}

AdwViewSwitcherBar* tabBarSwitcher(TabBarViewController* self)
{
    return self->switcher;
}

// Positions start at 0, so 1 finds "tab1", the region screen. One outside the table, such as 3,
// matches no page and gives null.
GtkWidget* tabBarScreen(TabBarViewController* self, int position)
{
    std::string name = "tab" + std::to_string(position);
    return adw_view_stack_get_child_by_name(self->stack, name.c_str());
}

} // namespace velmora::screens
