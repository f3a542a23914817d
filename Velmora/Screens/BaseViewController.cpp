/*
 * Gives a screen its life cycle and its overlays. The first map leads to the subclass's
 * view_did_load hook, and dispose gives back whatever the screen still holds. Every show call
 * passes through hideHud first, so a screen keeps one busy overlay at most. showLoading stores a
 * reference and marks the app's actions busy; hideHud or dispose takes both back, and holdsBusy
 * pairs each mark with one release. Messages take the same path but are left to their own timer.
 */
#include "Velmora/Screens/BaseViewController.h"

#include "Velmora/Screens/AppActions.h"
#include "Velmora/Screens/ProgressHud.h"
#include "Velmora/Screens/WindowLayer.h"

#include <cstdio>

namespace {

struct BaseViewControllerPrivate {
    ProgressHud* hud; // strong while set
    gboolean viewLoaded;
    gboolean holdsBusy; // the kept overlay counts towards actionsBusy()
};

} // namespace

G_DEFINE_TYPE_WITH_PRIVATE(BaseViewController, base_view_controller, GTK_TYPE_WIDGET)

namespace {

BaseViewControllerPrivate* privateOf(BaseViewController* self)
{
    return static_cast<BaseViewControllerPrivate*>(base_view_controller_get_instance_private(self));
}

} // namespace

static void base_view_controller_map(GtkWidget* widget)
{
    // The parent class maps first, so on this path view_did_load runs on a widget that is already
    // mapped.
    GTK_WIDGET_CLASS(base_view_controller_parent_class)->map(widget);
    velmora::screens::baseViewControllerLoadViewIfNeeded(VM_BASE_VIEW_CONTROLLER(widget));
}

static void base_view_controller_dispose(GObject* object)
{
    auto* self = VM_BASE_VIEW_CONTROLLER(object);
    g_clear_object(&privateOf(self)->hud);
    // A screen that goes away while loading must free the app's actions, or they would stay
    // disabled. GObject may run dispose more than once, so the flag is cleared to release them a
    // single time.
    if (privateOf(self)->holdsBusy) {
        privateOf(self)->holdsBusy = FALSE;
        velmora::screens::setActionsBusy(false);
    }
    // GTK expects a widget to unparent its own children before it is finalized. Each pass removes
    // the first child, so the loop ends when none is left.
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object)))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(base_view_controller_parent_class)->dispose(object);
}

static void base_view_controller_finalize(GObject* object)
{
    std::fprintf(stdout, "%s%s\n", velmora::screens::releaseTracePrefix, G_OBJECT_TYPE_NAME(object));
    std::fflush(stdout);
    G_OBJECT_CLASS(base_view_controller_parent_class)->finalize(object);
}

static void base_view_controller_class_init(BaseViewControllerClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = base_view_controller_dispose;
    G_OBJECT_CLASS(klass)->finalize = base_view_controller_finalize;
    GTK_WIDGET_CLASS(klass)->map = base_view_controller_map;
    gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), GTK_TYPE_BIN_LAYOUT);
}

static void base_view_controller_init(BaseViewController*)
{
}

namespace velmora::screens {

void baseViewControllerLoadViewIfNeeded(BaseViewController* self)
{
    auto* priv = privateOf(self);
    if (priv->viewLoaded)
        return;
    // Set before the hook runs, so a hook that leads back here does not start a second load.
    priv->viewLoaded = TRUE;
    auto* klass = VM_BASE_VIEW_CONTROLLER_GET_CLASS(self);
    if (klass->view_did_load)
        klass->view_did_load(self);
}

bool baseViewControllerIsViewLoaded(BaseViewController* self)
{
    return privateOf(self)->viewLoaded;
}

GtkWidget* hudContainer(BaseViewController* self, bool onWindow)
{
    if (onWindow) {
        if (GtkOverlay* layer = windowLayerOf(GTK_WIDGET(self)))
            return GTK_WIDGET(layer);
    }
    return GTK_WIDGET(self);
}

void hideHud(BaseViewController* self, bool animated)
{
    auto* priv = privateOf(self);
    if (!priv->hud)
        return;
    ProgressHud* hud = priv->hud;
    // The field is emptied before the overlay is hidden, so code reached from the hiding finds no
    // current overlay. The local pointer still carries the reference, which is dropped last.
    priv->hud = nullptr;
    if (priv->holdsBusy) {
        priv->holdsBusy = FALSE;
        setActionsBusy(false);
    }
    progressHudHide(hud, animated);
    g_object_unref(hud);
}

namespace {

ProgressHud* showOverlay(BaseViewController* self, bool onWindow)
{
    hideHud(self, false);
    return progressHudShow(hudContainer(self, onWindow), true);
}

} // namespace

void showLoading(BaseViewController* self, bool onWindow)
{
    ProgressHud* hud = showOverlay(self, onWindow);
    // The busy state is taken after showOverlay, because the hideHud inside it gives back an
    // earlier one. Two showLoading calls in a row therefore leave one overlay and one busy mark.
    privateOf(self)->hud = VM_PROGRESS_HUD(g_object_ref(hud));
    privateOf(self)->holdsBusy = TRUE;
    setActionsBusy(true);
}

void showMessage(BaseViewController* self, const std::string& text, bool onWindow, double delay, const char* iconName)
{
    ProgressHud* hud = showOverlay(self, onWindow);
    progressHudSetMessage(hud, text, iconName);
    // The overlay is not stored in hud, so a later hideHud or message leaves it alone until its
    // delay ends.
    progressHudHideAfter(hud, delay);
}

void showError(BaseViewController* self, const std::string& text, bool onWindow, double delay)
{
    showMessage(self, text, onWindow, delay, "hud_error");
}

void showSuccess(BaseViewController* self, const std::string& text, bool onWindow, double delay)
{
    showMessage(self, text, onWindow, delay, "hud_success");
}

ProgressHud* currentHud(BaseViewController* self)
{
    return privateOf(self)->hud;
}

} // namespace velmora::screens
