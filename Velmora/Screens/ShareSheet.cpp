/*
 * Offers an address for copying or opening in a popover attached to the source button. The address
 * is checked first and then stored on the popover, where both click handlers read it back. Either
 * choice closes the popover, and closing it in any way schedules its removal from the button.
 */
#include "Velmora/Screens/ShareSheet.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/UriLauncher.h"

namespace velmora::screens {

namespace {

struct ShareTarget {
    std::string address;
};

} // namespace

GtkPopover* presentShareSheet(GtkWidget* sourceButton, const std::string& address)
{
    // Parsed only as a check and freed at once. An address without a scheme fails here, since
    // g_uri_parse accepts absolute ones only.
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return nullptr;
    g_uri_unref(uri);

    GtkWidget* popover = gtk_popover_new();
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    gtk_widget_add_css_class(popover, "share-sheet");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* copy = gtk_button_new_with_label(localized("label_share_copy_link").c_str());
    GtkWidget* open = gtk_button_new_with_label(localized("label_share_open_link").c_str());
    for (GtkWidget* button : { copy, open }) {
        gtk_widget_add_css_class(button, "flat");
        gtk_widget_set_halign(gtk_button_get_child(GTK_BUTTON(button)), GTK_ALIGN_START);
        gtk_box_append(GTK_BOX(box), button);
    }
    gtk_popover_set_child(GTK_POPOVER(popover), box);
    // The popover owns this copy, so the handlers do not depend on the caller's string, which may
    // be gone by the time of a click.
    g_object_set_data_full(G_OBJECT(popover), "velmora-share-address", g_strdup(address.c_str()), g_free);
    // The handlers capture nothing, so the plus sign can turn them into plain function pointers
    // for GObject. The popover travels as user data.
    g_signal_connect(copy, "clicked", G_CALLBACK(+[](GtkButton*, GtkPopover* sheet) {
        auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(sheet), "velmora-share-address"));
        gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(sheet)), text);
        gtk_popover_popdown(sheet);
    }), popover);
    g_signal_connect(open, "clicked", G_CALLBACK(+[](GtkButton*, GtkPopover* sheet) {
        auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(sheet), "velmora-share-address"));
        openUri(text);
        gtk_popover_popdown(sheet);
    }), popover);
    // The popover lives on the button and goes when it closes.
    gtk_widget_set_parent(popover, sourceButton);
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* sheet) {
        // Removal waits for an idle turn, because the popover is still in the middle of closing
        // when it emits "closed". The added reference keeps it alive until then and is dropped
        // with the idle source.
        g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
            auto* widget = GTK_WIDGET(data);
            // Something else may have detached the popover before the idle turn came.
            if (gtk_widget_get_parent(widget))
                gtk_widget_unparent(widget);
            return G_SOURCE_REMOVE;
        }, g_object_ref(sheet), g_object_unref);
    }), nullptr);
    gtk_popover_popup(GTK_POPOVER(popover));
    return GTK_POPOVER(popover);
}

} // namespace velmora::screens
