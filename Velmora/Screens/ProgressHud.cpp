/*
 * Shows a temporary spinner or message widget over a container and takes it away again. The show
 * function creates the widget in its busy state and can fade it in; setting a message swaps the
 * spinner for an icon and text. Hiding, called directly or from a timer, ends in
 * removeFromContainer, after a fade when animated. The timer id, the running fade and the removed
 * flag live in the widget, so later calls on the same overlay can replace or cancel what an
 * earlier one started.
 */
#include "Velmora/Screens/ProgressHud.h"

#include <adwaita.h>

struct _ProgressHud {
    GtkWidget parent_instance;
    GtkWidget* box;
    GtkSpinner* spinner;
    GtkImage* icon;
    GtkLabel* label;
    // Id of the pending hide timer. 0 means no timer, so it must be zeroed whenever the source
    // ends.
    guint hideSource;
    // Set by removeFromContainer and not cleared again: a later removal or hide then does nothing.
    gboolean removed;
    AdwAnimation* fade;
    // Owned copy of the name the caller gave, without the symbolic suffix; null before a message
    // is set or when no icon was found.
    char* iconName;
};

G_DEFINE_TYPE(ProgressHud, progress_hud, GTK_TYPE_WIDGET)

namespace {

constexpr unsigned fadeMilliseconds = 250;

void removeFromContainer(ProgressHud* self)
{
    if (self->removed)
        return;
    // Set before the unparenting, so that code running during it already finds the overlay counted
    // as gone.
    self->removed = TRUE;
    if (self->hideSource) {
        g_source_remove(self->hideSource);
        self->hideSource = 0;
    }
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(self));
    if (!parent)
        return;
    // Mirrors the choice in progressHudShow. The parent's reference may be the last one, so self
    // must not be used after this step.
    if (GTK_IS_OVERLAY(parent))
        gtk_overlay_remove_overlay(GTK_OVERLAY(parent), GTK_WIDGET(self));
    else
        gtk_widget_unparent(GTK_WIDGET(self));
}

void fadeTo(ProgressHud* self, double target, bool removeWhenDone)
{
    if (self->fade) {
        // Skipping jumps the old fade to its end value and emits its done signal. The opacity read
        // below starts from there: hiding an overlay that is still fading in runs from 1 to 0, not
        // from the halfway value.
        adw_animation_skip(self->fade);
        g_clear_object(&self->fade);
    }
    AdwAnimationTarget* property = adw_property_animation_target_new(G_OBJECT(self), "opacity");
    self->fade = adw_timed_animation_new(GTK_WIDGET(self), gtk_widget_get_opacity(GTK_WIDGET(self)), target,
        fadeMilliseconds, property);
    if (removeWhenDone) {
        g_signal_connect_swapped(self->fade, "done", G_CALLBACK(+[](ProgressHud* hud) { removeFromContainer(hud); }), self);
    }
    adw_animation_play(self->fade);
}

} // namespace

static void progress_hud_dispose(GObject* object)
{
    auto* self = VM_PROGRESS_HUD(object);
    if (self->hideSource) {
        g_source_remove(self->hideSource);
        self->hideSource = 0;
    }
    if (self->fade) {
        // The done handler holds a bare pointer to this widget, so it is cut before our reference
        // goes, in case the animation outlives it.
        g_signal_handlers_disconnect_by_data(self->fade, self);
        g_clear_object(&self->fade);
    }
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_PROGRESS_HUD);
    G_OBJECT_CLASS(progress_hud_parent_class)->dispose(object);
}

static void progress_hud_finalize(GObject* object)
{
    g_free(VM_PROGRESS_HUD(object)->iconName);
    G_OBJECT_CLASS(progress_hud_parent_class)->finalize(object);
}

static void progress_hud_class_init(ProgressHudClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = progress_hud_dispose;
    G_OBJECT_CLASS(klass)->finalize = progress_hud_finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/ui/ProgressHud.ui");
    // Bound names must match both the struct fields and the ids in the interface file, or the
    // fields are not filled in.
    gtk_widget_class_bind_template_child(widgetClass, ProgressHud, box);
    gtk_widget_class_bind_template_child(widgetClass, ProgressHud, spinner);
    gtk_widget_class_bind_template_child(widgetClass, ProgressHud, icon);
    gtk_widget_class_bind_template_child(widgetClass, ProgressHud, label);
    gtk_widget_class_set_layout_manager_type(widgetClass, GTK_TYPE_BIN_LAYOUT);
    gtk_widget_class_set_css_name(widgetClass, "progresshud");
}

static void progress_hud_init(ProgressHud* self)
{
    gtk_widget_init_template(GTK_WIDGET(self));
    // White content on a box that contrasts with the current style: a light
    // translucent box in dark mode, a dark one otherwise.
    bool dark = adw_style_manager_get_dark(adw_style_manager_get_default());
    // Chosen once at creation: a style change while the overlay is up does not swap the class.
    gtk_widget_add_css_class(self->box, dark ? "hud-light" : "hud-dark");
    gtk_spinner_start(self->spinner);
}

namespace velmora::screens {

ProgressHud* progressHudShow(GtkWidget* container, bool animated)
{
    auto* hud = VM_PROGRESS_HUD(g_object_new(VM_TYPE_PROGRESS_HUD, nullptr));
    if (GTK_IS_OVERLAY(container))
        gtk_overlay_add_overlay(GTK_OVERLAY(container), GTK_WIDGET(hud));
    else
        gtk_widget_set_parent(GTK_WIDGET(hud), container);
    if (animated) {
        // fadeTo takes the current opacity as its start. A new widget has 1, and a fade from 1 to
        // 1 would show nothing.
        gtk_widget_set_opacity(GTK_WIDGET(hud), 0.0);
        fadeTo(hud, 1.0, false);
    }
    return hud;
}

void progressHudSetMessage(ProgressHud* hud, const std::string& text, const char* iconName)
{
    // Only a busy overlay holds the screen; a message lets clicks through.
    gtk_widget_set_can_target(GTK_WIDGET(hud), FALSE);
    gtk_spinner_stop(hud->spinner);
    gtk_widget_set_visible(GTK_WIDGET(hud->spinner), FALSE);
    g_clear_pointer(&hud->iconName, g_free);
    // Template rendering: the symbolic variant of the icon takes the content
    // colour. Without such an icon the image stays empty and only the text shows.
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(hud)));
    std::string symbolic = std::string(iconName ? iconName : "") + "-symbolic";
    // For "checkmark" the theme is asked for "checkmark-symbolic", while the field keeps
    // "checkmark". A null or empty name takes the else branch.
    if (iconName && *iconName && gtk_icon_theme_has_icon(theme, symbolic.c_str())) {
        gtk_image_set_from_icon_name(hud->icon, symbolic.c_str());
        hud->iconName = g_strdup(iconName);
    } else {
        gtk_image_clear(hud->icon);
    }
    gtk_widget_set_visible(GTK_WIDGET(hud->icon), TRUE);
    gtk_label_set_text(hud->label, text.c_str());
    gtk_widget_set_visible(GTK_WIDGET(hud->label), TRUE);
}

void progressHudHide(ProgressHud* hud, bool animated)
{
    if (hud->removed)
        return;
    if (animated)
        fadeTo(hud, 0.0, true);
    else
        removeFromContainer(hud);
}

void progressHudHideAfter(ProgressHud* hud, double seconds)
{
    // A new delay replaces the old one; removing the source also releases the reference it held.
    if (hud->hideSource)
        g_source_remove(hud->hideSource);
    // 1.5 seconds gives 1500. Zero or a negative value gives 0, which still hides from the main
    // loop and not inside this call.
    auto milliseconds = static_cast<guint>(seconds > 0 ? seconds * 1000.0 : 0);
    // The timer owns a reference to the overlay until it fires or is removed, so the callback's
    // pointer stays valid.
    hud->hideSource = g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds,
        +[](gpointer data) -> gboolean {
            auto* self = VM_PROGRESS_HUD(data);
            // This source ends on return; a stale id would later be passed to g_source_remove.
            self->hideSource = 0;
            progressHudHide(self, true);
            return G_SOURCE_REMOVE;
        },
        g_object_ref(hud), g_object_unref);
}

bool progressHudIsBusy(ProgressHud* hud)
{
    return gtk_widget_get_visible(GTK_WIDGET(hud->spinner)) && gtk_spinner_get_spinning(hud->spinner);
}

std::string progressHudText(ProgressHud* hud)
{
    return gtk_widget_get_visible(GTK_WIDGET(hud->label)) ? gtk_label_get_text(hud->label) : "";
}

std::string progressHudIconName(ProgressHud* hud)
{
    return hud->iconName ? hud->iconName : "";
}

bool progressHudIsLightStyle(ProgressHud* hud)
{
    return gtk_widget_has_css_class(hud->box, "hud-light");
}

std::vector<ProgressHud*> progressHudsOn(GtkWidget* container)
{
    std::vector<ProgressHud*> huds;
    for (GtkWidget* child = gtk_widget_get_first_child(container); child; child = gtk_widget_get_next_sibling(child)) {
        // An overlay that is still fading out has the flag unset, so it stays listed until the
        // fade is done.
        if (VM_IS_PROGRESS_HUD(child) && !VM_PROGRESS_HUD(child)->removed)
            huds.push_back(VM_PROGRESS_HUD(child));
    }
    return huds;
}

} // namespace velmora::screens
