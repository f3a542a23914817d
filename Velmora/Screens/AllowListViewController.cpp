/*
 * Shows the stored allow list as rows in a list box and edits it through a text entry and a button
 * on each row. The screen keeps no hosts in its own fields: onAdd() and onRemove() write through
 * an AllowList made for that call, and a non-empty result leads to changed(), which reloads the
 * blockers and has rebuild() read the hosts again. The first fill comes from view_did_load, after
 * init has created the template's widgets.
 */
#include "Velmora/Screens/AllowListViewController.h"

#include "Velmora/Platform/AllowList.h"
#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/WidgetProperties.h"
#include "Velmora/Screens/Presentation.h"
#include "Velmora/Screens/ScreenServices.h"
#include "Velmora/Updates/UpdatePipeline.h"

#include <adwaita.h>

#include <string>
#include <vector>

// The widget fields are filled by gtk_widget_init_template() with the template's children of the
// same names. gtk_widget_dispose_template() sets them back to null, so the accessors below return
// null after dispose.
struct _AllowListViewController {
    BaseViewController parent_instance;
    AdwWindowTitle* windowTitle;
    GtkButton* doneButton;
    GtkEntry* hostEntry;
    GtkButton* addButton;
    GtkLabel* errorLabel;
    GtkListBox* hostList;
    GtkWidget* emptyLabel;
};

G_DEFINE_TYPE(AllowListViewController, allow_list_view_controller, VM_TYPE_BASE_VIEW_CONTROLLER)

using namespace velmora::screens;

namespace {

// Links a row to its button: rebuild() stores the pointer under this key and
// allowListRemoveButton() reads it. No reference is taken, as the button sits inside the row.
constexpr const char* removeButtonKey = "velmora-remove-button";

velmora::AllowList allowList()
{
    return velmora::AllowList(screenServices().userDefaults());
}

// Declared early because the calls form a circle: rebuild() connects onRemove(), which calls
// changed(), which calls rebuild().
void rebuild(AllowListViewController* self);

// Call this after the list has been written, since rebuild() shows what it reads back from there.
void changed(AllowListViewController* self)
{
    velmora::UpdatePipeline(screenServices()).reloadAllBlockers();
    rebuild(self);
}

void onRemove(GtkButton* button, AllowListViewController* self)
{
    // The data must be set, as a std::string cannot be made from null; rebuild() sets it before
    // connecting this handler. The copy does not depend on the row, which changed() takes out of
    // the list.
    std::string host = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "velmora-host"));
    if (!allowList().remove({ host }).empty())
        changed(self);
}

void rebuild(AllowListViewController* self)
{
    // Removing the first row moves the next one up, so asking for the first child again empties
    // the list without stepping on from a removed row.
    while (GtkWidget* row = gtk_widget_get_first_child(GTK_WIDGET(self->hostList)))
        gtk_list_box_remove(self->hostList, row);
    std::vector<std::string> hosts = allowList().hosts();
    for (const std::string& host : hosts) {
        GtkWidget* row = adw_action_row_new();
        gtk_widget_set_focusable(row, FALSE); // one stop a row: its remove button, named after the site
        // Set before the title, so that a character such as & in it is shown as it stands and not
        // parsed as markup.
        adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), host.c_str());
        GtkWidget* remove = gtk_button_new_from_icon_name("user-trash-symbolic");
        gtk_widget_set_valign(remove, GTK_ALIGN_CENTER);
        gtk_widget_add_css_class(remove, "flat");
        std::string name = velmora::localized("label_allow_remove");
        gtk_widget_set_tooltip_text(remove, name.c_str());
        // With the label "Remove" and the host "example.com" a screen reader gets "Remove
        // example.com", while the tooltip stays "Remove". The -1 ends the property list.
        gtk_accessible_update_property(GTK_ACCESSIBLE(remove), GTK_ACCESSIBLE_PROPERTY_LABEL, (name + " " + host).c_str(), -1);
        // The button needs its own copy because the hosts vector is gone when this function
        // returns; g_free releases it with the button.
        g_object_set_data_full(G_OBJECT(remove), "velmora-host", g_strdup(host.c_str()), g_free);
        g_signal_connect(remove, "clicked", G_CALLBACK(onRemove), self);
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), remove);
        g_object_set_data(G_OBJECT(row), removeButtonKey, remove);
        gtk_list_box_append(self->hostList, row);
    }
    // Exactly one of the two is set visible: the list when there are hosts, the label when there
    // are none.
    gtk_widget_set_visible(GTK_WIDGET(self->hostList), !hosts.empty());
    gtk_widget_set_visible(self->emptyLabel, hosts.empty());
}

// Serves both the Add button and Enter. A rejected text stays in the entry so it can be corrected;
// an accepted one clears the entry and any earlier error, even if add() then returns an empty
// result and nothing is reloaded.
void onAdd(AllowListViewController* self)
{
    std::string text = gtk_editable_get_text(GTK_EDITABLE(self->hostEntry));
    // Holds either the host or the message to show, so *host may be read only after the check
    // below.
    auto host = velmora::AllowList::normalizeHost(text);
    if (!host) {
        gtk_label_set_text(self->errorLabel, host.error().c_str());
        gtk_widget_set_visible(GTK_WIDGET(self->errorLabel), true);
        gtk_widget_add_css_class(GTK_WIDGET(self->hostEntry), "error");
        return;
    }
    gtk_widget_set_visible(GTK_WIDGET(self->errorLabel), false);
    gtk_widget_remove_css_class(GTK_WIDGET(self->hostEntry), "error");
    gtk_editable_set_text(GTK_EDITABLE(self->hostEntry), "");
    if (!allowList().add({ *host }).empty())
        changed(self);
}

} // namespace

static void allow_list_view_did_load(BaseViewController* base)
{
    rebuild(VM_ALLOW_LIST_VIEW_CONTROLLER(base));
}

static void allow_list_view_controller_dispose(GObject* object)
{
    // Must run before the parent's dispose: it releases the template's children while the widget
    // is still whole.
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_ALLOW_LIST_VIEW_CONTROLLER);
    G_OBJECT_CLASS(allow_list_view_controller_parent_class)->dispose(object);
}

static void allow_list_view_controller_class_init(AllowListViewControllerClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = allow_list_view_controller_dispose;
    VM_BASE_VIEW_CONTROLLER_CLASS(klass)->view_did_load = allow_list_view_did_load;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/ui/AllowListViewController.ui");
    // Each name here has to match both a field of the struct and an id in the .ui file, and the
    // template must be set before its children are bound.
    gtk_widget_class_bind_template_child(widgetClass, AllowListViewController, windowTitle);
    gtk_widget_class_bind_template_child(widgetClass, AllowListViewController, doneButton);
    gtk_widget_class_bind_template_child(widgetClass, AllowListViewController, hostEntry);
    gtk_widget_class_bind_template_child(widgetClass, AllowListViewController, addButton);
    gtk_widget_class_bind_template_child(widgetClass, AllowListViewController, errorLabel);
    gtk_widget_class_bind_template_child(widgetClass, AllowListViewController, hostList);
    gtk_widget_class_bind_template_child(widgetClass, AllowListViewController, emptyLabel);
}

static void allow_list_view_controller_init(AllowListViewController* self)
{
    // Comes first, because every line below uses a field that this call fills.
    gtk_widget_init_template(GTK_WIDGET(self));
    localizeTree(GTK_WIDGET(self));
    adw_window_title_set_title(self->windowTitle, velmora::localized("label_allow_title").c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(self->hostEntry), GTK_ACCESSIBLE_PROPERTY_LABEL,
        velmora::localized("label_allow_placeholder").c_str(), -1);
    // The swapped form passes self as the first argument, which lets one onAdd() handle both
    // signals.
    g_signal_connect_swapped(self->addButton, "clicked", G_CALLBACK(onAdd), self);
    g_signal_connect_swapped(self->hostEntry, "activate", G_CALLBACK(onAdd), self);
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    g_signal_connect_swapped(self->doneButton, "clicked", G_CALLBACK(+[](AllowListViewController* screen) {
        dismissScreen(VM_BASE_VIEW_CONTROLLER(screen));
    }), self);
}

namespace velmora::screens {

GtkEntry* allowListEntry(AllowListViewController* self) { return self->hostEntry; }
GtkButton* allowListAddButton(AllowListViewController* self) { return self->addButton; }
GtkButton* allowListDoneButton(AllowListViewController* self) { return self->doneButton; }
GtkLabel* allowListErrorLabel(AllowListViewController* self) { return self->errorLabel; }
GtkWidget* allowListEmptyLabel(AllowListViewController* self) { return self->emptyLabel; }
GtkListBox* allowListHosts(AllowListViewController* self) { return self->hostList; }

GtkButton* allowListRemoveButton(AllowListViewController* self, int row)
{
    // Rows count from 0 and an index outside the list gives null: with two hosts, 0 and 1 return a
    // button and 2 returns nullptr.
    GtkListBoxRow* widget = gtk_list_box_get_row_at_index(self->hostList, row);
    return widget ? GTK_BUTTON(g_object_get_data(G_OBJECT(widget), removeButtonKey)) : nullptr;
}

} // namespace velmora::screens
