/*
 * Shows one catalogue item as a list row and turns a flip of its switch into a request. Data flows
 * one way: the item's notify signal reaches onItemChanged, which redraws only the part that the
 * changed property affects. A flip goes the other way through onStateSet, which marks the item as
 * switching and runs the callback but never sets the list's state itself. The switch is then left
 * alone until the item stops switching. A row must be made with safariTableViewCellNew, because
 * the helpers read the item without checking that there is one.
 */
#include "Velmora/Screens/SafariTableViewCell.h"

#include "Velmora/Platform/Localization.h"

namespace {

// The C++ members live in a separate object, created in init and deleted in finalize, because
// GObject runs no constructors or destructors for the instance struct.
struct CellState {
    velmora::ObjectRef<CatalogueListItem> item;
    std::function<void()> switchClick;
    // Kept so that showSwitchState can block exactly this handler while it moves the switch from
    // code.
    gulong stateSetHandler = 0;
};

} // namespace

struct _SafariTableViewCell {
    GtkListBoxRow parent_instance;
    GtkImage* icon;
    GtkLabel* titleLabel;
    GtkLabel* descLabel;
    GtkLabel* statusLabel;
    GtkSwitch* openSwitch;
    GtkWidget* installedIcon;
    CellState* state;
};

G_DEFINE_TYPE(SafariTableViewCell, safari_table_view_cell, GTK_TYPE_LIST_BOX_ROW)

using namespace velmora::screens;

namespace {

// Asks the item afresh each time, so the row has no copy of the rule that could fall behind.
const velmora::SafariRuleItem& ruleOf(SafariTableViewCell* self)
{
    return velmora::catalogueListItemRule(self->state->item.get());
}

// GTK 4.8 passes the checked state to AT-SPI only while true: the list's
// state also leads the switch's description, then the list's own and its
// status line ("On. Blocks …. Updated 3 hours ago · 51234 rules").
void describeSwitch(SafariTableViewCell* self)
{
    const velmora::SafariRuleItem& rule = ruleOf(self);
    std::string described = velmora::localized(rule.open ? "label_safari_list_on" : "label_safari_list_off") + ". " + rule.description;
    const std::string& status = velmora::catalogueListItemStatus(self->state->item.get());
    if (!status.empty())
        described += ". " + status;
    gtk_accessible_update_property(GTK_ACCESSIBLE(self->openSwitch), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, described.c_str(), -1);
}

// The switch shows the list's state, unless a change the user asked for has
// no answer yet: then it stays where the user put it.
void showSwitchState(SafariTableViewCell* self)
{
    // Also the reason why the notify for switching is handled: when it turns false, this function
    // runs again and brings the switch in line.
    if (velmora::catalogueListItemIsSwitching(self->state->item.get()))
        return;
    bool open = ruleOf(self).open;
    // gtk_switch_set_active emits state-set just as a user's flip does; unblocked, the row would
    // take its own update for a request.
    g_signal_handler_block(self->openSwitch, self->state->stateSetHandler);
    gtk_switch_set_active(self->openSwitch, open);
    // Both calls are needed. After a flip to on, active is true and state false: if the list
    // answers on, set_active changes nothing and this call lights the trough; if it stays off,
    // set_active moves the handle back.
    gtk_switch_set_state(self->openSwitch, open);
    g_signal_handler_unblock(self->openSwitch, self->state->stateSetHandler);
}

void showStatus(SafariTableViewCell* self)
{
    const std::string& status = velmora::catalogueListItemStatus(self->state->item.get());
    gtk_label_set_text(self->statusLabel, status.c_str());
    gtk_widget_set_visible(GTK_WIDGET(self->statusLabel), !status.empty());
}

void configureRuleViews(SafariTableViewCell* self)
{
    const velmora::SafariRuleItem& rule = ruleOf(self);
    gtk_image_set_from_icon_name(self->icon, rule.icon.empty() ? defaultIconName : rule.icon.c_str());
    gtk_label_set_text(self->titleLabel, rule.title.c_str());
    gtk_label_set_text(self->descLabel, rule.description.c_str());
    bool builtIn = rule.id == velmora::builtInListId;
    // The switch of the built-in list is hidden, not removed, so describeSwitch and
    // showSwitchState can work on every row without a special case.
    gtk_widget_set_visible(self->installedIcon, builtIn);
    gtk_widget_set_visible(GTK_WIDGET(self->openSwitch), !builtIn);
    // One focus stop a row: the switch, named by the list, when there is
    // one; the row itself for the built-in list, which has none.
    gtk_widget_set_focusable(GTK_WIDGET(self), builtIn);
    gtk_accessible_update_property(GTK_ACCESSIBLE(self->openSwitch), GTK_ACCESSIBLE_PROPERTY_LABEL, rule.title.c_str(), -1);
    // For the built-in list the spoken name is the title, a comma and the installed text; for the
    // others it is the title alone, as their switch carries the rest.
    std::string rowName = builtIn ? rule.title + ", " + velmora::localized("label_safari_installed") : rule.title;
    gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_LABEL, rowName.c_str(),
        GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, rule.description.c_str(), -1);
}

// Connected to the plain notify signal, so it hears of every property; a name not singled out here
// redraws the rule's texts and icon.
void onItemChanged(CatalogueListItem*, GParamSpec* property, SafariTableViewCell* self)
{
    std::string_view name = property->name;
    if (name == "status") {
        showStatus(self);
    } else if (name == "open" || name == "switching") {
        showSwitchState(self);
    } else {
        configureRuleViews(self);
    }
    // Runs after each kind of change, because the description is put together from the open state,
    // the rule's description and the status line.
    describeSwitch(self);
}

// The switch asks; the list answers. Returning TRUE keeps the switch's state
// until the item has the list's new one.
gboolean onStateSet(GtkSwitch*, gboolean requested, SafariTableViewCell* self)
{
    CatalogueListItem* item = self->state->item.get();
    // One change at a time: a second flip while the first has no answer
    // only moves the handle back, and the answer sets it.
    if (velmora::catalogueListItemIsSwitching(item))
        return TRUE;
    // The list is already in the state asked for, so there is nothing to request; the handle and
    // the state are only brought back in step.
    if ((requested != FALSE) == ruleOf(self).open) {
        showSwitchState(self);
        return TRUE;
    }
    // Marked before the callback, so that an answer given within the call is not overwritten by a
    // late mark.
    velmora::catalogueListItemSetSwitching(item, true);
    if (self->state->switchClick) {
        // A copy, so the callback may replace switchClick, or let go of the row, while it is
        // running; nothing after the call touches self.
        std::function<void()> click = self->state->switchClick;
        click();
    }
    // TRUE stops GTK's default handler, which would set the state to the requested value at once.
    return TRUE;
}

} // namespace

static void safari_table_view_cell_dispose(GObject* object)
{
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_SAFARI_TABLE_VIEW_CELL);
    G_OBJECT_CLASS(safari_table_view_cell_parent_class)->dispose(object);
}

static void safari_table_view_cell_finalize(GObject* object)
{
    delete VM_SAFARI_TABLE_VIEW_CELL(object)->state;
    G_OBJECT_CLASS(safari_table_view_cell_parent_class)->finalize(object);
}

static void safari_table_view_cell_class_init(SafariTableViewCellClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = safari_table_view_cell_dispose;
    G_OBJECT_CLASS(klass)->finalize = safari_table_view_cell_finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/ui/SafariTableViewCell.ui");
    gtk_widget_class_bind_template_child(widgetClass, SafariTableViewCell, icon);
    gtk_widget_class_bind_template_child(widgetClass, SafariTableViewCell, titleLabel);
    gtk_widget_class_bind_template_child(widgetClass, SafariTableViewCell, descLabel);
    gtk_widget_class_bind_template_child(widgetClass, SafariTableViewCell, statusLabel);
    gtk_widget_class_bind_template_child(widgetClass, SafariTableViewCell, openSwitch);
    gtk_widget_class_bind_template_child(widgetClass, SafariTableViewCell, installedIcon);
}

static void safari_table_view_cell_init(SafariTableViewCell* self)
{
    // Needed before the switch is connected below, as the handler id is stored in it.
    self->state = new CellState;
    gtk_widget_init_template(GTK_WIDGET(self));
    gtk_widget_set_name(GTK_WIDGET(self), ruleCellReuseIdentifier);
    gtk_accessible_update_property(GTK_ACCESSIBLE(self->installedIcon), GTK_ACCESSIBLE_PROPERTY_LABEL,
        velmora::localized("label_safari_installed").c_str(), -1);
    self->state->stateSetHandler = g_signal_connect(self->openSwitch, "state-set", G_CALLBACK(onStateSet), self);
    // The icon only decorates the title.
    gtk_accessible_update_state(GTK_ACCESSIBLE(self->icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

namespace velmora::screens {

SafariTableViewCell* safariTableViewCellNew(CatalogueListItem* item)
{
    auto* self = VM_SAFARI_TABLE_VIEW_CELL(g_object_new(VM_TYPE_SAFARI_TABLE_VIEW_CELL, nullptr));
    // The item comes before the four calls that fill the row, since each of them reads it.
    self->state->item = ObjectRef<CatalogueListItem>::retain(item);
    configureRuleViews(self);
    showStatus(self);
    showSwitchState(self);
    describeSwitch(self);
    // The item can outlive the row, so the connection is tied to the row's life and ends with it.
    g_signal_connect_object(item, "notify", G_CALLBACK(onItemChanged), self, GConnectFlags(0));
    return self;
}

CatalogueListItem* safariTableViewCellItem(SafariTableViewCell* self)
{
    return self->state->item.get();
}

const SafariRuleItem& safariTableViewCellRule(SafariTableViewCell* self)
{
    return ruleOf(self);
}

void safariTableViewCellSetSwitchClick(SafariTableViewCell* self, std::function<void()> switchClick)
{
    self->state->switchClick = std::move(switchClick);
}

// The widget getters lend pointers that belong to the row; callers must not release them.
GtkImage* safariTableViewCellIcon(SafariTableViewCell* self) { return self->icon; }
GtkLabel* safariTableViewCellTitleLabel(SafariTableViewCell* self) { return self->titleLabel; }
GtkLabel* safariTableViewCellDescLabel(SafariTableViewCell* self) { return self->descLabel; }
GtkLabel* safariTableViewCellStatusLabel(SafariTableViewCell* self) { return self->statusLabel; }
GtkSwitch* safariTableViewCellOpenSwitch(SafariTableViewCell* self) { return self->openSwitch; }
GtkWidget* safariTableViewCellInstalledIcon(SafariTableViewCell* self) { return self->installedIcon; }

} // namespace velmora::screens
