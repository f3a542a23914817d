/*
 * Builds a row whose switch hands GNOME Web's content blocking to the browser-sides manager.
 * Visibility and switch state are read once, while the row is built; from then on the switch's
 * handler asks the manager for each change and derives the state from its answer. The accessible
 * description is written on both paths, because it repeats the state in words and has to change
 * with it.
 */
#include "Velmora/Screens/GnomeWebRow.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/ScreenServices.h"

#include <string>
#include <string_view>

namespace velmora::screens {
namespace {

// GTK 4.8 passes the checked state to AT-SPI only while true: the state also
// leads the description, as on the lists' switches.
void describe(GtkSwitch* toggle, bool on)
{
    std::string described = localized(on ? "label_safari_list_on" : "label_safari_list_off") + ". "
        + localized("label_settings_gnome_web_description");
    gtk_accessible_update_property(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, described.c_str(), -1);
}

// Returning TRUE keeps GTK's default handler from setting the state itself. A missing manager or a
// refused change gives the opposite of what was asked: a refused "on" becomes false.
gboolean switched(GtkSwitch* toggle, gboolean on, gpointer)
{
    BrowserSidesBlockerManager* sides = screenBrowserSides();
    bool done = sides && sides->setGnomeWebBlocking(on);
    bool state = done ? on : !on;
    gtk_switch_set_state(toggle, state);
    describe(toggle, state);
    return TRUE;
}

} // namespace

GtkWidget* gnomeWebRowNew(const char* rowClass)
{
    bool menu = std::string_view(rowClass) == "menu-row";
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_add_css_class(row, rowClass);
    GtkWidget* icon = gtk_image_new_from_icon_name("web-browser-symbolic");
    if (menu) {
        gtk_widget_set_margin_start(icon, 12);
        gtk_widget_add_css_class(icon, "accent-tint");
    }
    GtkWidget* label = gtk_label_new(localized("label_settings_gnome_web").c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE); // a narrow menu keeps the whole name
    gtk_widget_set_hexpand(label, TRUE);
    if (!menu) { // as bold as the button rows' labels around it
        PangoAttrList* bold = pango_attr_list_new();
        pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        // The label takes its own reference, so the one made here is released afterwards.
        gtk_label_set_attributes(GTK_LABEL(label), bold);
        pango_attr_list_unref(bold);
    }
    GtkWidget* toggle = gtk_switch_new();
    gtk_widget_set_valign(toggle, GTK_ALIGN_CENTER);
    if (menu)
        gtk_widget_set_margin_end(toggle, 12);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), toggle); // the switch is named by the label
    gtk_box_append(GTK_BOX(row), icon);
    gtk_box_append(GTK_BOX(row), label);
    gtk_box_append(GTK_BOX(row), toggle);
    // Borrowed: the row owns the switch as its child, so the pointer holds as long as the row
    // keeps it.
    g_object_set_data(G_OBJECT(row), "switch", toggle);

    BrowserSidesBlockerManager* sides = screenBrowserSides();
    bool installed = sides && sides->gnomeWeb();
    gtk_widget_set_visible(row, installed);
    bool on = installed && sides->gnomeWebBlocking();
    // Set before the handler is connected, so that building the row does not ask the manager to
    // change anything.
    gtk_switch_set_active(GTK_SWITCH(toggle), on);
    describe(GTK_SWITCH(toggle), on);
    g_signal_connect(toggle, "state-set", G_CALLBACK(switched), nullptr);
    return row;
}

GtkSwitch* gnomeWebRowSwitch(GtkWidget* row)
{
    return GTK_SWITCH(g_object_get_data(G_OBJECT(row), "switch"));
}

} // namespace velmora::screens
