#include "Velmora/Screens/SafariTableViewCell.h"

#include "Velmora/Platform/Localization.h"

namespace {

struct CellState {
    std::optional<velmora::SafariRuleItem> rule;
    std::function<void()> switchClick;
};

} // namespace

struct _SafariTableViewCell {
    GtkListBoxRow parent_instance;
    GtkImage* icon;
    GtkLabel* titleLabel;
    GtkLabel* descLabel;
    GtkLabel* statusLabel;
    GtkWidget* switchArea;
    GtkSwitch* openSwitch;
    GtkButton* openSwitchButton;
    GtkWidget* installedIcon;
    CellState* state;
};

G_DEFINE_TYPE(SafariTableViewCell, safari_table_view_cell, GTK_TYPE_LIST_BOX_ROW)

using namespace velmora::screens;

namespace {

// GTK 4.8 passes the checked state to AT-SPI only while true: the state also
// leads the switch's description, then the list's own and its status line
// ("On. Blocks …. Updated 3 hours ago · 51234 rules").
void describeSwitch(SafariTableViewCell* self)
{
    if (!self->state->rule)
        return;
    const velmora::SafariRuleItem& rule = *self->state->rule;
    std::string described = velmora::localized(rule.open ? "label_safari_list_on" : "label_safari_list_off") + ". " + rule.description;
    std::string status = gtk_label_get_text(self->statusLabel);
    if (gtk_widget_get_visible(GTK_WIDGET(self->statusLabel)) && !status.empty())
        described += ". " + status;
    gtk_accessible_update_property(GTK_ACCESSIBLE(self->openSwitchButton), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, described.c_str(), -1);
}

void configureRuleViews(SafariTableViewCell* self)
{
    const velmora::SafariRuleItem& rule = *self->state->rule;
    gtk_image_set_from_icon_name(self->icon, rule.icon.empty() ? defaultIconName : rule.icon.c_str());
    gtk_label_set_text(self->titleLabel, rule.title.c_str());
    gtk_label_set_text(self->descLabel, rule.description.c_str());
    gtk_switch_set_active(self->openSwitch, rule.open);
    gtk_switch_set_state(self->openSwitch, rule.open);
    bool builtIn = rule.id == velmora::builtInListId;
    gtk_widget_set_visible(self->installedIcon, builtIn);
    gtk_widget_set_visible(GTK_WIDGET(self->openSwitch), !builtIn);
    gtk_widget_set_visible(GTK_WIDGET(self->openSwitchButton), !builtIn);
    gtk_widget_set_visible(self->switchArea, !builtIn);
    // One focus stop a row: the switch, named by the list, when there is
    // one; the row itself for the built-in list, which has none.
    gtk_widget_set_focusable(GTK_WIDGET(self), builtIn);
    gtk_accessible_update_property(GTK_ACCESSIBLE(self->openSwitchButton), GTK_ACCESSIBLE_PROPERTY_LABEL, rule.title.c_str(), -1);
    describeSwitch(self);
    gtk_accessible_update_state(GTK_ACCESSIBLE(self->openSwitchButton), GTK_ACCESSIBLE_STATE_CHECKED,
        rule.open ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
    std::string rowName = builtIn ? rule.title + ", " + velmora::localized("label_safari_installed") : rule.title;
    gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_LABEL, rowName.c_str(),
        GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, rule.description.c_str(), -1);
}

void switchButtonClick(SafariTableViewCell* self)
{
    // The switch only reflects the list; the screen changes the list and
    // gives the row its new state.
    if (self->state->switchClick) {
        std::function<void()> click = self->state->switchClick;
        click();
    }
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
    gtk_widget_class_bind_template_child(widgetClass, SafariTableViewCell, switchArea);
    gtk_widget_class_bind_template_child(widgetClass, SafariTableViewCell, openSwitch);
    gtk_widget_class_bind_template_child(widgetClass, SafariTableViewCell, openSwitchButton);
    gtk_widget_class_bind_template_child(widgetClass, SafariTableViewCell, installedIcon);
}

static void safari_table_view_cell_init(SafariTableViewCell* self)
{
    self->state = new CellState;
    gtk_widget_init_template(GTK_WIDGET(self));
    gtk_widget_set_name(GTK_WIDGET(self), ruleCellReuseIdentifier);
    gtk_accessible_update_property(GTK_ACCESSIBLE(self->installedIcon), GTK_ACCESSIBLE_PROPERTY_LABEL,
        velmora::localized("label_safari_installed").c_str(), -1);
    g_signal_connect_swapped(self->openSwitchButton, "clicked", G_CALLBACK(switchButtonClick), self);
    // The drawn switch and the icon only show what the button says.
    gtk_accessible_update_state(GTK_ACCESSIBLE(self->openSwitch), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_accessible_update_state(GTK_ACCESSIBLE(self->icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

namespace velmora::screens {

SafariTableViewCell* safariTableViewCellNew()
{
    return VM_SAFARI_TABLE_VIEW_CELL(g_object_new(VM_TYPE_SAFARI_TABLE_VIEW_CELL, nullptr));
}

void safariTableViewCellSetRule(SafariTableViewCell* self, const SafariRuleItem& rule)
{
    self->state->rule = rule;
    configureRuleViews(self);
}

const std::optional<SafariRuleItem>& safariTableViewCellRule(SafariTableViewCell* self)
{
    return self->state->rule;
}

void safariTableViewCellSetSwitchClick(SafariTableViewCell* self, std::function<void()> switchClick)
{
    self->state->switchClick = std::move(switchClick);
}

GtkImage* safariTableViewCellIcon(SafariTableViewCell* self) { return self->icon; }
GtkLabel* safariTableViewCellTitleLabel(SafariTableViewCell* self) { return self->titleLabel; }
GtkLabel* safariTableViewCellDescLabel(SafariTableViewCell* self) { return self->descLabel; }
GtkLabel* safariTableViewCellStatusLabel(SafariTableViewCell* self) { return self->statusLabel; }

void safariTableViewCellSetStatus(SafariTableViewCell* self, const std::string& status)
{
    gtk_label_set_text(self->statusLabel, status.c_str());
    gtk_widget_set_visible(GTK_WIDGET(self->statusLabel), !status.empty());
    describeSwitch(self);
}
GtkSwitch* safariTableViewCellOpenSwitch(SafariTableViewCell* self) { return self->openSwitch; }
GtkButton* safariTableViewCellOpenSwitchButton(SafariTableViewCell* self) { return self->openSwitchButton; }
GtkWidget* safariTableViewCellInstalledIcon(SafariTableViewCell* self) { return self->installedIcon; }

} // namespace velmora::screens
