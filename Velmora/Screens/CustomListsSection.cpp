/*
 * Builds a boxed list whose rows mirror the stored custom lists, followed by a fixed row with the
 * add button. That button opens a dialog, whose answer starts an asynchronous add; when the add
 * finishes, or a row's remove button succeeds, the rows are read again from the store. The state
 * hangs on the list box as object data and is freed with it. It keeps the text last shown, so a
 * reload that would show the same thing touches no widget.
 */
#include "Velmora/Screens/CustomListsSection.h"

#include "Velmora/Catalogue/CustomListStore.h"
#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/ScreenServices.h"
#include "Velmora/Updates/CatalogueController.h"
#include "Velmora/Updates/CustomLists.h"
#include "Velmora/Updates/ListStatus.h"
#include "Velmora/Updates/UpdatePipeline.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace velmora::screens {
namespace {

// Keys for object data that lets the accessors at the end find widgets. The pointers stored under
// them are borrowed: no reference is taken.
constexpr const char* addButtonKey = "velmora-add-button";
constexpr const char* removeButtonKey = "velmora-remove-button";
constexpr const char* dialogKey = "velmora-dialog";
constexpr const char* addressKey = "velmora-address";
constexpr const char* nameKey = "velmora-name";

// Owned by the section's object data. Neither pointer holds a reference: `screen` contains the
// section, and `addRow` is the section's own child.
struct SectionState {
    BaseViewController* screen; // the section lives inside it
    GtkWidget* addRow;          // the last row
    std::string shown;          // what the list rows show, to see whether it changed
};

void reloadSection(GtkListBox* section);

// Gives null for a list box that appendCustomListsSection did not build; the callers here rely on
// getting a section that it did.
SectionState* stateOf(GtkListBox* section)
{
    return static_cast<SectionState*>(g_object_get_data(G_OBJECT(section), "velmora-custom-lists"));
}

// Shows the busy overlay, starts the add and returns; the outcome is handled in the callback. The
// callback must run exactly once, because it releases the screen and frees the weak reference.
void addList(GtkListBox* section, const std::string& address, const std::string& name)
{
    SectionState* state = stateOf(section);
    BaseViewController* screen = state->screen;
    showLoading(screen, false);
    // The screen is kept until the answer; the section only while it lives.
    g_object_ref(screen);
    // A GWeakRef is registered by its address and must not move, so it lives on the heap and the
    // lambda copies only the pointer.
    GWeakRef* weakSection = g_new0(GWeakRef, 1);
    g_weak_ref_init(weakSection, section);
    CustomLists(screenServices()).add(address, name, [screen, weakSection](CustomLists::Added added) {
        // The busy overlay goes first, so that the success or error message shown below is not
        // hidden along with it.
        hideHud(screen, true);
        // g_weak_ref_get returns a new reference or null. The reference keeps the section alive
        // through the reload and is dropped right after. If the section is gone, only the message
        // is shown.
        auto* shown = static_cast<GtkListBox*>(g_weak_ref_get(weakSection));
        g_weak_ref_clear(weakSection);
        g_free(weakSection);
        if (shown) {
            reloadSection(shown);
            g_object_unref(shown);
        }
        if (added) {
            showSuccess(screen, localized("label_custom_list_added"), false, successDelay);
        } else {
            showError(screen, localized("label_custom_list_not_added") + "\n" + added.error(), false, namedFailureDelay);
        }
        g_object_unref(screen);
    });
}

// Runs for each answer, cancel included. The dialog key is cleared before anything else, so
// customListsDialog returns null even when nothing is added.
void onDialogResponse(AdwMessageDialog* dialog, const char* response, GtkListBox* section)
{
    g_object_set_data(G_OBJECT(section), dialogKey, nullptr);
    if (g_strcmp0(response, customListsAddResponse) != 0)
        return;
    // Both texts are copied into strings, because the entries belong to the dialog and the add
    // outlives it.
    std::string address = gtk_editable_get_text(customListsDialogAddress(dialog));
    std::string name = gtk_editable_get_text(customListsDialogName(dialog));
    addList(section, address, name);
}

// The dialog is not waited for: this returns once it is on screen, and onDialogResponse takes
// over. The dialog is modal to no window if the section is not inside one.
void presentAddDialog(GtkListBox* section)
{
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(section));
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr,
        localized("label_custom_list_add_title").c_str(), localized("label_custom_list_add_body").c_str()));
    adw_message_dialog_add_responses(dialog, "cancel", localized("label_custom_list_cancel").c_str(),
        customListsAddResponse, localized("label_custom_list_confirm").c_str(), nullptr);
    adw_message_dialog_set_response_appearance(dialog, customListsAddResponse, ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(dialog, customListsAddResponse);
    // Closing the dialog with Escape or the window controls answers "cancel", which
    // onDialogResponse ignores.
    adw_message_dialog_set_close_response(dialog, "cancel");

    GtkWidget* fields = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    GtkWidget* address = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(address), localized("label_custom_list_address").c_str());
    gtk_entry_set_input_purpose(GTK_ENTRY(address), GTK_INPUT_PURPOSE_URL);
    // Enter in this entry, as in the name entry, triggers the default response, so it works like
    // pressing the add button.
    gtk_entry_set_activates_default(GTK_ENTRY(address), TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(address), GTK_ACCESSIBLE_PROPERTY_LABEL,
        localized("label_custom_list_add_title").c_str(), -1);
    GtkWidget* name = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(name), localized("label_custom_list_name").c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(name), TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(name), GTK_ACCESSIBLE_PROPERTY_LABEL,
        localized("label_custom_list_name").c_str(), -1);
    gtk_box_append(GTK_BOX(fields), address);
    gtk_box_append(GTK_BOX(fields), name);
    adw_message_dialog_set_extra_child(dialog, fields);
    g_object_set_data(G_OBJECT(dialog), addressKey, address);
    g_object_set_data(G_OBJECT(dialog), nameKey, name);

    g_object_set_data(G_OBJECT(section), dialogKey, dialog);
    // Tied to the section's lifetime: if the section is destroyed while the dialog is open, the
    // handler is disconnected and never receives a dangling pointer.
    g_signal_connect_object(dialog, "response", G_CALLBACK(onDialogResponse), section, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
    gtk_widget_grab_focus(address);
}

// Builds one row from the stored item and its ready-made status line. The remove button carries
// the list's id, so the handler does not depend on the row's position.
GtkWidget* listRow(GtkListBox* section, const SafariRuleItem& item, const std::string& status)
{
    GtkWidget* row = adw_action_row_new();
    // One stop a row: its remove button, named after the list.
    gtk_widget_set_focusable(row, FALSE);
    // Titles are free text. With markup on, a name such as "Ads & more" would be parsed as markup
    // and fail to show.
    adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), item.title.c_str());
    adw_action_row_set_subtitle(ADW_ACTION_ROW(row), (item.url + "\n" + status).c_str());
    // One line for the address and one for the status, which are joined by a line break above.
    adw_action_row_set_subtitle_lines(ADW_ACTION_ROW(row), 2);
    GtkWidget* icon = gtk_image_new_from_icon_name("default_icon");
    gtk_image_set_pixel_size(GTK_IMAGE(icon), 36);
    adw_action_row_add_prefix(ADW_ACTION_ROW(row), icon);
    GtkWidget* remove = gtk_button_new_from_icon_name("user-trash-symbolic");
    gtk_widget_set_valign(remove, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(remove, "flat");
    std::string label = localized("label_custom_list_remove");
    gtk_widget_set_tooltip_text(remove, label.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(remove), GTK_ACCESSIBLE_PROPERTY_LABEL, (label + " " + item.title).c_str(), -1);
    std::int64_t id = item.id;
    // The id is stored as an allocated copy because 64 bits need not fit in a pointer. The button
    // frees it.
    g_object_set_data_full(G_OBJECT(remove), "velmora-id", new std::int64_t(id),
        +[](gpointer data) { delete static_cast<std::int64_t*>(data); });
    g_signal_connect(remove, "clicked", G_CALLBACK(+[](GtkButton* button, GtkListBox* list) {
        // Copied out before the reload, which removes the row holding this button and its data.
        // Rows are reloaded only if the removal succeeded.
        std::int64_t listId = *static_cast<std::int64_t*>(g_object_get_data(G_OBJECT(button), "velmora-id"));
        if (CustomLists(screenServices()).remove(listId))
            reloadSection(list);
    }), section);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), remove);
    g_object_set_data(G_OBJECT(row), removeButtonKey, remove);
    return row;
}

// The list rows again when what they would show differs (another list,
// name or status line); the add row stays.
void reloadSection(GtkListBox* section)
{
    SectionState* state = stateOf(section);
    std::vector<SafariRuleItem> lists = CustomListStore(screenServices().userDefaults()).lists();
    std::vector<std::string> statuses;
    // A snapshot of everything the rows display, one field per line. A list with id 7 titled "Ads"
    // adds "7", "Ads", its address and its status. A change in any field rebuilds all the list
    // rows, not just one.
    std::string shown;
    for (const SafariRuleItem& item : lists) {
        statuses.push_back(statusText(listStatus(screenServices().paths(), item.id), std::chrono::system_clock::now()));
        shown += std::to_string(item.id) + '\n' + item.title + '\n' + item.url + '\n' + statuses.back() + '\n';
    }
    // On the first call with no stored lists both strings are empty, so the section keeps just its
    // add row.
    if (shown == state->shown)
        return;
    state->shown = std::move(shown);
    // Removes from the top until the add row is reached. The first child is fetched anew each
    // time, since the previous one has just been removed.
    while (GtkWidget* row = gtk_widget_get_first_child(GTK_WIDGET(section))) {
        if (row == state->addRow)
            break;
        gtk_list_box_remove(section, row);
    }
    // Inserting at index i pushes the add row down: two lists take rows 0 and 1, and the add row
    // ends up at 2.
    for (std::size_t i = 0; i < lists.size(); ++i)
        gtk_list_box_insert(section, listRow(section, lists[i], statuses[i]), static_cast<int>(i));
}

} // namespace

void customListsReload(GtkListBox* section)
{
    reloadSection(section);
}

// The order matters: the state is attached and `addRow` set before the first reload, which reads
// the state and uses that row as its stopping point.
GtkListBox* appendCustomListsSection(GtkBox* table, BaseViewController* screen)
{
    GtkWidget* header = gtk_label_new(localized("label_safari_title_custom").c_str());
    gtk_label_set_xalign(GTK_LABEL(header), 0);
    gtk_widget_set_valign(header, GTK_ALIGN_END);
    gtk_widget_set_size_request(header, -1, static_cast<int>(CatalogueController::headerHeight));
    gtk_widget_add_css_class(header, "section-header");
    gtk_box_append(table, header);

    auto* section = GTK_LIST_BOX(gtk_list_box_new());
    gtk_list_box_set_selection_mode(section, GTK_SELECTION_NONE);
    gtk_widget_add_css_class(GTK_WIDGET(section), "boxed-list");
    auto* state = new SectionState { screen, nullptr, {} };
    g_object_set_data_full(G_OBJECT(section), "velmora-custom-lists", state,
        +[](gpointer data) { delete static_cast<SectionState*>(data); });

    GtkWidget* add = gtk_button_new();
    GtkWidget* content = adw_button_content_new();
    adw_button_content_set_icon_name(ADW_BUTTON_CONTENT(content), "list-add-symbolic");
    adw_button_content_set_label(ADW_BUTTON_CONTENT(content), localized("label_custom_list_add").c_str());
    gtk_widget_set_halign(content, GTK_ALIGN_CENTER);
    gtk_button_set_child(GTK_BUTTON(add), content);
    gtk_widget_add_css_class(add, "flat");
    gtk_widget_set_size_request(add, -1, 52);
    // Swapped, so that presentAddDialog receives the section as its argument and not the button.
    g_signal_connect_swapped(add, "clicked", G_CALLBACK(presentAddDialog), section);
    GtkWidget* addRow = gtk_list_box_row_new();
    // The row itself takes neither activation nor focus, so the keyboard stops just once here, on
    // the button.
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(addRow), FALSE);
    gtk_widget_set_focusable(addRow, FALSE);
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(addRow), add);
    gtk_list_box_append(section, addRow);
    state->addRow = addRow;
    g_object_set_data(G_OBJECT(section), addButtonKey, add);
    reloadSection(section);

    gtk_box_append(table, GTK_WIDGET(section));
    return section;
}

GtkButton* customListsAddButton(GtkListBox* section)
{
    return GTK_BUTTON(g_object_get_data(G_OBJECT(section), addButtonKey));
}

// Null for an index past the end and also for the add row, which has no such key. With two lists,
// 0 and 1 give buttons and 2 gives null.
GtkButton* customListsRemoveButton(GtkListBox* section, int row)
{
    GtkListBoxRow* widget = gtk_list_box_get_row_at_index(section, row);
    return widget ? static_cast<GtkButton*>(g_object_get_data(G_OBJECT(widget), removeButtonKey)) : nullptr;
}

// Null before the add button is first pressed and again after each answer.
AdwMessageDialog* customListsDialog(GtkListBox* section)
{
    return static_cast<AdwMessageDialog*>(g_object_get_data(G_OBJECT(section), dialogKey));
}

GtkEditable* customListsDialogAddress(AdwMessageDialog* dialog)
{
    return GTK_EDITABLE(g_object_get_data(G_OBJECT(dialog), addressKey));
}

GtkEditable* customListsDialogName(AdwMessageDialog* dialog)
{
    return GTK_EDITABLE(g_object_get_data(G_OBJECT(dialog), nameKey));
}

} // namespace velmora::screens
