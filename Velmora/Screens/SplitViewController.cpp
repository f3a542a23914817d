/*
 * Shows a menu column beside the screen chosen in it, in a leaflet that folds to one column when
 * space is short. The menu does not call this widget: it posts splitLeftDidSelected, and the
 * observer passes the key to splitViewUpdateSelected, which picks a screen for showInContent. The
 * filter and regional screens are kept once made, while a web page is built for each new choice.
 * Header bar buttons depend on both the fold and the current screen, so updateFolded runs when
 * either changes.
 */
#include "Velmora/Screens/SplitViewController.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/CustomWebViewController.h"
#include "Velmora/Screens/NewSplitLeftViewController.h"
#include "Velmora/Screens/NotificationCenter.h"
#include "Velmora/Screens/RegionViewController.h"
#include "Velmora/Screens/SafariViewController.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/WidgetTree.h"
#include "Velmora/Support/AppSettings.h"

#include <adwaita.h>

// The strong fields hold references besides the one a column takes, so a screen survives being
// replaced in the content column. GObject clears the memory first: regionVC is null until first
// chosen, and selectionObserver is 0 while nothing is registered.
struct _SplitViewController {
    GtkWidget parent_instance;
    AdwLeaflet* leaflet;
    AdwBin* menuColumn;
    GtkWidget* gutter;
    AdwBin* contentNavigationController;
    NewSplitLeftViewController* menu;   // strong
    SafariViewController* safariVC;     // strong
    RegionViewController* regionVC;     // strong, once created
    velmora::SplitLeftKey selectedSplitLeftKey;
    unsigned selectionObserver;
};

G_DEFINE_TYPE(SplitViewController, split_view_controller, GTK_TYPE_WIDGET)

using namespace velmora::screens;

namespace {

// The background behind the half-pixel gutter: the window's colour in the
// dark style, plain black otherwise.
void updateBackground(SplitViewController* self)
{
    // The opposite class is removed first, so the gutter carries just one of the two however often
    // the style changes.
    bool dark = adw_style_manager_get_dark(adw_style_manager_get_default());
    gtk_widget_remove_css_class(self->gutter, dark ? "light" : "dark");
    gtk_widget_add_css_class(self->gutter, dark ? "dark" : "light");
}

AdwHeaderBar* firstHeaderBar(GtkWidget* screen)
{
    // Null for a screen without a header bar; the callers then leave the buttons alone.
    GtkWidget* bar = findDescendant(screen, [](GtkWidget* widget) { return ADW_IS_HEADER_BAR(widget); });
    return bar ? ADW_HEADER_BAR(bar) : nullptr;
}

constexpr const char* backButtonKey = "velmora-back-button";

// The content screen's back button, added to its header bar once.
GtkWidget* backButtonOf(SplitViewController* self, GtkWidget* screen, bool create)
{
    // With create false this only looks the button up, so asking for it changes nothing.
    AdwHeaderBar* bar = screen ? firstHeaderBar(screen) : nullptr;
    if (!bar)
        return nullptr;
    auto* button = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(bar), backButtonKey));
    if (button || !create)
        return button;
    button = gtk_button_new_from_icon_name("go-previous-symbolic");
    std::string back = velmora::localized("label_navigation_back");
    gtk_widget_set_tooltip_text(button, back.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, back.c_str(), -1);
    g_signal_connect_swapped(button, "clicked", G_CALLBACK(+[](AdwLeaflet* leaflet) {
        adw_leaflet_navigate(leaflet, ADW_NAVIGATION_DIRECTION_BACK);
    }), self->leaflet);
    adw_header_bar_pack_start(bar, button);
    // The bar stores a plain pointer to its own child, without a reference. It marks the bar as
    // done, so a later fold reuses the button instead of packing a second one.
    g_object_set_data(G_OBJECT(bar), backButtonKey, button);
    return button;
}

// Folded, one column shows at a time: the content gets a back button to
// the menu, and the menu the window's buttons the content column held.
void updateFolded(SplitViewController* self)
{
    bool folded = adw_leaflet_get_folded(self->leaflet);
    if (AdwHeaderBar* menuBar = firstHeaderBar(GTK_WIDGET(self->menu)))
        adw_header_bar_set_show_end_title_buttons(menuBar, folded);
    // folded is also the create flag: a wide layout makes no button, but hides one left from an
    // earlier fold.
    if (GtkWidget* button = backButtonOf(self, adw_bin_get_child(self->contentNavigationController), folded))
        gtk_widget_set_visible(button, folded);
}

void showInContent(SplitViewController* self, GtkWidget* screen)
{
    // The child goes in first because updateFolded works on the screen currently in the column.
    // Making the column visible brings a folded user from the menu to the choice.
    adw_bin_set_child(self->contentNavigationController, screen);
    adw_leaflet_set_visible_child(self->leaflet, GTK_WIDGET(self->contentNavigationController));
    updateFolded(self);
}

} // namespace

static void split_view_controller_dispose(GObject* object)
{
    // Dispose can run more than once, so each step tolerates being repeated: the observer id is
    // zeroed and pointers are cleared. The notification centre and the style manager outlive this
    // widget and would otherwise call into it after it has gone.
    auto* self = VM_SPLIT_VIEW_CONTROLLER(object);
    if (self->selectionObserver) {
        NotificationCenter::defaultCenter().removeObserver(self->selectionObserver);
        self->selectionObserver = 0;
    }
    g_signal_handlers_disconnect_by_data(adw_style_manager_get_default(), self);
    // Has to come before the template is disposed, which clears the leaflet field.
    if (self->leaflet)
        g_signal_handlers_disconnect_by_data(self->leaflet, self);
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_SPLIT_VIEW_CONTROLLER);
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object)))
        gtk_widget_unparent(child);
    g_clear_object(&self->menu);
    g_clear_object(&self->safariVC);
    g_clear_object(&self->regionVC);
    G_OBJECT_CLASS(split_view_controller_parent_class)->dispose(object);
}

static void split_view_controller_class_init(SplitViewControllerClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = split_view_controller_dispose;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/ui/SplitViewController.ui");
    // Each bound name must match both a field of the struct and an id in the template resource.
    gtk_widget_class_bind_template_child(widgetClass, SplitViewController, leaflet);
    gtk_widget_class_bind_template_child(widgetClass, SplitViewController, menuColumn);
    gtk_widget_class_bind_template_child(widgetClass, SplitViewController, gutter);
    gtk_widget_class_bind_template_child(widgetClass, SplitViewController, contentNavigationController);
    gtk_widget_class_set_layout_manager_type(widgetClass, GTK_TYPE_BIN_LAYOUT);
}

static void split_view_controller_init(SplitViewController* self)
{
    // Fills the bound fields, which everything below reads, starting with the gutter.
    gtk_widget_init_template(GTK_WIDGET(self));
    self->selectedSplitLeftKey = velmora::SplitLeftKey::safari;
    updateBackground(self);
    g_signal_connect_swapped(adw_style_manager_get_default(), "notify::dark", G_CALLBACK(updateBackground), self);

    self->menu = instantiateScreen<NewSplitLeftViewController>("Main", VM_TYPE_NEW_SPLIT_LEFT_VIEW_CONTROLLER).release();
    self->safariVC = instantiateScreen<SafariViewController>("Safari", VM_TYPE_SAFARI_VIEW_CONTROLLER).release();
    adw_bin_set_child(self->menuColumn, GTK_WIDGET(self->menu));
    g_signal_connect_swapped(self->leaflet, "notify::folded", G_CALLBACK(updateFolded), self);
    // Comes after the menu has been created, because updateFolded looks for the menu's header bar.
    showInContent(self, GTK_WIDGET(self->safariVC));

    // The callback keeps a bare pointer to self, which is valid only because dispose removes the
    // observer.
    self->selectionObserver = NotificationCenter::defaultCenter().addObserver(splitLeftDidSelected,
        [self](GVariant* object) { splitViewUpdateSelected(self, object); });
}

namespace velmora::screens {

SplitViewController* splitViewControllerNew()
{
    return VM_SPLIT_VIEW_CONTROLLER(g_object_new(VM_TYPE_SPLIT_VIEW_CONTROLLER, nullptr));
}

// Accepts 32-bit and 64-bit integers; null, other types and unknown numbers leave both the
// selection and the content as they were.
void splitViewUpdateSelected(SplitViewController* self, GVariant* object)
{
    if (!object)
        return;
    long long raw;
    if (g_variant_is_of_type(object, G_VARIANT_TYPE_INT32))
        raw = g_variant_get_int32(object);
    else if (g_variant_is_of_type(object, G_VARIANT_TYPE_INT64))
        raw = g_variant_get_int64(object);
    else
        return;
    std::optional<SplitLeftKey> key = SplitLeftKeys::fromRaw(raw);
    if (!key)
        return;
    // Returning here also keeps an open web page from being built and loaded again.
    if (*key == self->selectedSplitLeftKey) {
        // Folded, the menu covers the content: choosing the entry shown
        // goes back to it.
        if (adw_leaflet_get_folded(self->leaflet))
            adw_leaflet_set_visible_child(self->leaflet, GTK_WIDGET(self->contentNavigationController));
        return;
    }
    self->selectedSplitLeftKey = *key;
    switch (*key) {
    case SplitLeftKey::safari:
        if (self->safariVC)
            showInContent(self, GTK_WIDGET(self->safariVC));
        break;
    case SplitLeftKey::region:
        if (!self->regionVC)
            self->regionVC = instantiateScreen<RegionViewController>("Safari", VM_TYPE_REGION_VIEW_CONTROLLER).release();
        showInContent(self, GTK_WIDGET(self->regionVC));
        break;
    case SplitLeftKey::policy:
    case SplitLeftKey::term: {
        // The local reference ends with this case, leaving the column to keep the page alive, so
        // the next choice frees it.
        auto page = instantiateScreen<CustomWebViewController>("Main", VM_TYPE_CUSTOM_WEB_VIEW_CONTROLLER);
        customWebSetUrl(page.get(), *key == SplitLeftKey::policy ? shippedPageOr(AppSettings::privacyPolicyPage, AppSettings::privacyPolicyURL)
                                                                 : shippedPageOr(AppSettings::termsPage, AppSettings::termsURL));
        customWebSetNavTitle(page.get(), localized(SplitLeftKeys::titleKey(*key)));
        // The page stands in a column and was not presented, so it has nothing to dismiss.
        customWebSetNeedShowBackButton(page.get(), false);
        showInContent(self, GTK_WIDGET(page.get()));
        break;
    }
    }
}

SplitLeftKey splitViewSelectedKey(SplitViewController* self)
{
    return self->selectedSplitLeftKey;
}

NewSplitLeftViewController* splitViewMenu(SplitViewController* self)
{
    return self->menu;
}

SafariViewController* splitViewSafariVC(SplitViewController* self)
{
    return self->safariVC;
}

RegionViewController* splitViewRegionVC(SplitViewController* self)
{
    // Null until the regional entry is chosen for the first time.
    return self->regionVC;
}

GtkWidget* splitViewContent(SplitViewController* self)
{
    return adw_bin_get_child(self->contentNavigationController);
}

GtkWidget* splitViewGutter(SplitViewController* self)
{
    return self->gutter;
}

AdwLeaflet* splitViewLeaflet(SplitViewController* self)
{
    return self->leaflet;
}

GtkButton* splitViewBackButton(SplitViewController* self)
{
    // Passing false means a split view that has not been folded with this screen gives null; after
    // unfolding, the hidden button is still returned.
    GtkWidget* button = backButtonOf(self, adw_bin_get_child(self->contentNavigationController), false);
    return button ? GTK_BUTTON(button) : nullptr;
}

} // namespace velmora::screens
