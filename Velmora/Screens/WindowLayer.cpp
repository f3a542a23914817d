/*
 * Puts one GtkOverlay into a window as its child and stores it as object data on the window, which
 * is how the other functions find it again. Until setWindowContent has run for a window, both
 * lookups give nullptr.
 */
#include "Velmora/Screens/WindowLayer.h"

#include <adwaita.h>

namespace velmora::screens {

namespace {
constexpr const char* layerKey = "velmora-window-layer";
}

void setWindowContent(GtkWindow* window, GtkWidget* content)
{
    auto* layer = GTK_OVERLAY(g_object_get_data(G_OBJECT(window), layerKey));
    if (!layer) {
        layer = GTK_OVERLAY(gtk_overlay_new());
        g_object_set_data(G_OBJECT(window), layerKey, layer);
        // Adwaita's windows do not support gtk_window_set_child, so they are filled through their
        // own content setters.
        if (ADW_IS_WINDOW(window))
            adw_window_set_content(ADW_WINDOW(window), GTK_WIDGET(layer));
        else if (ADW_IS_APPLICATION_WINDOW(window))
            adw_application_window_set_content(ADW_APPLICATION_WINDOW(window), GTK_WIDGET(layer));
        else
            gtk_window_set_child(window, GTK_WIDGET(layer));
    }
    // A later call keeps the same layer and swaps only its main child.
    gtk_overlay_set_child(layer, content);
}

GtkOverlay* windowLayerOf(GtkWidget* widget)
{
    GtkRoot* root = gtk_widget_get_root(widget);
    if (!root || !GTK_IS_WINDOW(root))
        return nullptr;
    return GTK_OVERLAY(g_object_get_data(G_OBJECT(root), layerKey));
}

GtkWidget* windowContent(GtkWindow* window)
{
    auto* layer = GTK_OVERLAY(g_object_get_data(G_OBJECT(window), layerKey));
    return layer ? gtk_overlay_get_child(layer) : nullptr;
}

} // namespace velmora::screens
