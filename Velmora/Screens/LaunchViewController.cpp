/*
 * Shows a temporary first screen and then swaps it for the app's real shell. Loading the view
 * queues one idle callback, which calls launchChooseRoot to build the shell and hand it to the
 * window.
 */
#include "Velmora/Screens/LaunchViewController.h"

#include "Velmora/Screens/DeviceIdiom.h"
#include "Velmora/Screens/SplitViewController.h"
#include "Velmora/Screens/TabBarViewController.h"
#include "Velmora/Screens/WindowLayer.h"

struct _LaunchViewController {
    BaseViewController parent_instance;
    // Id of the queued idle callback, 0 when none is pending.
    guint chooseSource;
};

G_DEFINE_TYPE(LaunchViewController, launch_view_controller, VM_TYPE_BASE_VIEW_CONTROLLER)

using namespace velmora::screens;

static void launch_view_did_load(BaseViewController* base)
{
    auto* self = VM_LAUNCH_VIEW_CONTROLLER(base);
    // Replacing the window's content from inside this screen's own map would
    // pull the screen out mid-way: it happens on the next main-loop turn.
    self->chooseSource = g_idle_add(+[](gpointer data) -> gboolean {
        auto* screen = VM_LAUNCH_VIEW_CONTROLLER(data);
        // Cleared first because the swap may dispose this screen, and dispose must not remove a
        // source that is already running out. After the swap the screen may be gone, so nothing
        // touches it.
        screen->chooseSource = 0;
        launchChooseRoot(screen);
        return G_SOURCE_REMOVE;
    }, self);
}

static void launch_view_controller_dispose(GObject* object)
{
    auto* self = VM_LAUNCH_VIEW_CONTROLLER(object);
    // The callback holds a plain pointer to the screen, so one still pending has to be cancelled
    // before the screen goes away.
    if (self->chooseSource) {
        g_source_remove(self->chooseSource);
        self->chooseSource = 0;
    }
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_LAUNCH_VIEW_CONTROLLER);
    G_OBJECT_CLASS(launch_view_controller_parent_class)->dispose(object);
}

static void launch_view_controller_class_init(LaunchViewControllerClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = launch_view_controller_dispose;
    VM_BASE_VIEW_CONTROLLER_CLASS(klass)->view_did_load = launch_view_did_load;
    gtk_widget_class_set_template_from_resource(GTK_WIDGET_CLASS(klass), "/org/velmora/Velmora/ui/LaunchViewController.ui");
}

static void launch_view_controller_init(LaunchViewController* self)
{
    gtk_widget_init_template(GTK_WIDGET(self));
}

namespace velmora::screens {

GtkWidget* launchChooseRoot(LaunchViewController* self)
{
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(self));
    // The check comes before any shell is built, so a screen outside a window creates nothing.
    if (!root || !GTK_IS_WINDOW(root))
        return nullptr;
    GtkWidget* shell = currentIdiom() == DeviceIdiom::phone ? GTK_WIDGET(tabBarViewControllerNew())
                                                             : GTK_WIDGET(splitViewControllerNew());
    setWindowContent(GTK_WINDOW(root), shell);
    return shell;
}

} // namespace velmora::screens
