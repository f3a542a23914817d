/*
 * Opens a screen in a modal window of its own and closes it again. presentScreen stores the screen
 * and the requested style as data on the window, and the other functions read them back, so no
 * list of open windows is needed.
 */
#include "Velmora/Screens/Presentation.h"

#include "Velmora/Screens/WidgetTree.h"
#include "Velmora/Screens/WindowLayer.h"

#include <adwaita.h>

namespace velmora::screens {

namespace {
// The data under this key is a bare pointer without a reference; it serves for identity and
// lookup, not ownership.
constexpr const char* screenKey = "velmora-presented-screen";
constexpr const char* fullScreenKey = "velmora-presented-full-screen";
constexpr int defaultWidth = 460;
constexpr int defaultHeight = 680;

// Escape and Ctrl+W close the window, as they close a dialog.
void addCloseShortcuts(GtkWindow* window)
{
    GtkEventController* controller = gtk_shortcut_controller_new();
    // With local scope the window's controller sees a key only after the focused widget has had
    // its chance, so an entry that uses Escape itself keeps it.
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(controller), GTK_SHORTCUT_SCOPE_LOCAL);
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string("Escape|<Control>w"), gtk_named_action_new("window.close")));
    gtk_widget_add_controller(GTK_WIDGET(window), controller);
}

} // namespace

// A null `from`, or one outside a window, still gives a window, but one with no parent and no
// application.
GtkWindow* presentScreen(GtkWidget* from, BaseViewController* screen, bool fullScreen)
{
    auto* window = GTK_WINDOW(adw_window_new());
    GtkRoot* root = from ? gtk_widget_get_root(from) : nullptr;
    GtkWindow* parent = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    if (parent) {
        gtk_window_set_transient_for(window, parent);
        gtk_window_set_application(window, gtk_window_get_application(parent));
    }
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_destroy_with_parent(window, TRUE);
    int width = defaultWidth, height = defaultHeight;
    // Full screen means the parent's current size, so a parent of 1200 by 800 gives 1200 by 800.
    // Without a parent, or before it has a width, the size stays 460 by 680, yet the flag below
    // still records the request.
    if (fullScreen && parent && gtk_widget_get_width(GTK_WIDGET(parent)) > 0) {
        width = gtk_widget_get_width(GTK_WIDGET(parent));
        height = gtk_widget_get_height(GTK_WIDGET(parent));
    }
    gtk_window_set_default_size(window, width, height);
    g_object_set_data(G_OBJECT(window), screenKey, screen);
    g_object_set_data(G_OBJECT(window), fullScreenKey, GINT_TO_POINTER(fullScreen ? 1 : 0));
    setWindowContent(window, GTK_WIDGET(screen));
    // The window is named as the screen's title reads (window lists,
    // screen readers).
    if (GtkWidget* title = findDescendant(GTK_WIDGET(screen), [](GtkWidget* widget) { return ADW_IS_WINDOW_TITLE(widget); }))
        g_object_bind_property(title, "title", window, "title", G_BINDING_SYNC_CREATE);
    addCloseShortcuts(window);
    gtk_window_present(window);
    return window;
}

// The stored pointer has to equal the screen, so a screen nested inside a presented one cannot
// close the window. gtk_window_destroy emits no close-request, unlike the window.close action
// behind the shortcuts.
void dismissScreen(BaseViewController* screen)
{
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(screen));
    if (root && GTK_IS_WINDOW(root) && g_object_get_data(G_OBJECT(root), screenKey) == screen)
        gtk_window_destroy(GTK_WINDOW(root));
}

BaseViewController* presentedScreenOf(GtkWindow* window)
{
    return static_cast<BaseViewController*>(g_object_get_data(G_OBJECT(window), screenKey));
}

// Missing data reads as null and so as 0, which makes the answer false for a window not made by
// presentScreen.
bool isPresentedFullScreen(GtkWindow* window)
{
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), fullScreenKey)) != 0;
}

} // namespace velmora::screens
