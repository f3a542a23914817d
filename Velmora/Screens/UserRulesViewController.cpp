/*
 * Lets the user edit rules as text, save them and switch their trust on or off. The rules live
 * behind velmora::UserRules, made anew from the screen services for each action; the screen itself
 * keeps only widgets. Loading fills the editor and the switch from the stored state, and saving or
 * switching passes the change on. The outcome of each goes through showOutcome(), which redraws
 * the result line and the list of failed rules.
 */
#include "Velmora/Screens/UserRulesViewController.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/WidgetProperties.h"
#include "Velmora/Screens/Presentation.h"
#include "Velmora/Screens/ScreenServices.h"
#include "Velmora/Updates/UserRules.h"

#include <adwaita.h>

// The parent must stay the first member, as GObject casts rely on it. The other fields are filled
// from the template, whose object ids must match their names.
struct _UserRulesViewController {
    BaseViewController parent_instance;
    AdwWindowTitle* windowTitle;
    GtkButton* doneButton;
    GtkButton* saveButton;
    GtkTextView* textView;
    GtkLabel* resultLabel;
    GtkListBox* failuresList;
    AdwActionRow* trustRow;
    GtkSwitch* trustSwitch;
};

G_DEFINE_TYPE(UserRulesViewController, user_rules_view_controller, VM_TYPE_BASE_VIEW_CONTROLLER)

using namespace velmora::screens;

namespace {

velmora::UserRules userRules()
{
    return velmora::UserRules(screenServices());
}

// The outcome under the editor: the count of rules in effect, then one row
// per rule that failed.
void showOutcome(UserRulesViewController* self, const velmora::UserRules::Outcome& outcome)
{
    // Rows of the previous outcome go first, or failures would pile up with each save.
    while (GtkWidget* row = gtk_widget_get_first_child(GTK_WIDGET(self->failuresList)))
        gtk_list_box_remove(self->failuresList, row);
    for (const velmora::UserRules::Failure& failure : outcome.failures) {
        GtkWidget* row = adw_action_row_new();
        std::string title = velmora::localizedFormat("label_user_rules_line", static_cast<long long>(failure.line));
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title.c_str());
        // Rule text may hold '<' or '&', which would be parsed as markup, so markup is turned off
        // before the subtitle is set.
        adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
        std::string subtitle = failure.rule + " — " + failure.reason;
        adw_action_row_set_subtitle(ADW_ACTION_ROW(row), subtitle.c_str());
        GtkWidget* icon = gtk_image_new_from_icon_name("dialog-warning-symbolic");
        gtk_widget_add_css_class(icon, "warning");
        adw_action_row_add_prefix(ADW_ACTION_ROW(row), icon);
        gtk_list_box_append(self->failuresList, row);
    }
    gtk_widget_set_visible(GTK_WIDGET(self->failuresList), !outcome.failures.empty());

    // One rule has a text of its own without a number; every other count, 0 included, uses the
    // format. With 3 rules in effect and 1 failure, the line is the count text filled with 3, a
    // space, then the text for a single failure.
    std::string result = outcome.rulesCount == 1
        ? velmora::localized("label_user_rules_count")
        : velmora::localizedFormat("label_user_rules_count_s", outcome.rulesCount);
    if (!outcome.failures.empty()) {
        result += " ";
        result += outcome.failures.size() == 1
            ? velmora::localized("label_user_rules_failed")
            : velmora::localizedFormat("label_user_rules_failed_s", static_cast<long long>(outcome.failures.size()));
    }
    gtk_label_set_text(self->resultLabel, result.c_str());
    gtk_widget_set_visible(GTK_WIDGET(self->resultLabel), true);
}

// The outcome is shown whether or not the rules were stored, so the failed rules are listed in
// both cases. `stored` alone decides between the success and the error message; rules that failed
// don't by themselves make it an error.
void onSave(UserRulesViewController* self)
{
    velmora::UserRules rules = userRules();
    velmora::UserRules::Outcome outcome = rules.save(userRulesText(self));
    showOutcome(self, outcome);
    if (outcome.stored)
        showSuccess(VM_BASE_VIEW_CONTROLLER(self), velmora::localized("label_user_rules_saved"), false, successDelay);
    else
        showError(VM_BASE_VIEW_CONTROLLER(self), velmora::localized("label_user_rules_not_saved"), false, errorDelay);
}

// Runs on any change of the switch's "active" property, from code as well as from the user. When
// the switch already agrees with the stored state there is nothing to do; otherwise the new state
// is set and its outcome replaces the one shown.
void onTrustChanged(GtkSwitch* trustSwitch, GParamSpec*, UserRulesViewController* self)
{
    velmora::UserRules rules = userRules();
    bool trusted = gtk_switch_get_active(trustSwitch);
    if (rules.trusted() == trusted)
        return;
    showOutcome(self, rules.setTrusted(trusted));
}

} // namespace

// Fills the widgets from the stored rules when the view loads.
static void user_rules_view_did_load(BaseViewController* base)
{
    auto* self = VM_USER_RULES_VIEW_CONTROLLER(base);
    velmora::UserRules rules = userRules();
    std::string text = rules.text();
    userRulesSetText(self, text);
    // Putting the stored state on the switch is not a user's change, so the handler is held off
    // meanwhile. Blocking finds it by function and data, which must be the same pair as in the
    // connect call in init.
    g_signal_handlers_block_by_func(self->trustSwitch, reinterpret_cast<gpointer>(onTrustChanged), self);
    gtk_switch_set_active(self->trustSwitch, rules.trusted());
    g_signal_handlers_unblock_by_func(self->trustSwitch, reinterpret_cast<gpointer>(onTrustChanged), self);
    // Without rules the result line and the list stay as the template has them, rather than
    // reporting a count of 0. Otherwise the stored text is checked, so its failures show before
    // any edit.
    if (!text.empty())
        showOutcome(self, rules.check(text));
}

// Releases the template's children before the parent class disposes of the rest. The bound fields
// are null afterwards.
static void user_rules_view_controller_dispose(GObject* object)
{
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_USER_RULES_VIEW_CONTROLLER);
    G_OBJECT_CLASS(user_rules_view_controller_parent_class)->dispose(object);
}

static void user_rules_view_controller_class_init(UserRulesViewControllerClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = user_rules_view_controller_dispose;
    VM_BASE_VIEW_CONTROLLER_CLASS(klass)->view_did_load = user_rules_view_did_load;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/ui/UserRulesViewController.ui");
    // Each bound name is both a field of the struct and an id in the .ui file, so renaming one
    // means renaming all three.
    gtk_widget_class_bind_template_child(widgetClass, UserRulesViewController, windowTitle);
    gtk_widget_class_bind_template_child(widgetClass, UserRulesViewController, doneButton);
    gtk_widget_class_bind_template_child(widgetClass, UserRulesViewController, saveButton);
    gtk_widget_class_bind_template_child(widgetClass, UserRulesViewController, textView);
    gtk_widget_class_bind_template_child(widgetClass, UserRulesViewController, resultLabel);
    gtk_widget_class_bind_template_child(widgetClass, UserRulesViewController, failuresList);
    gtk_widget_class_bind_template_child(widgetClass, UserRulesViewController, trustRow);
    gtk_widget_class_bind_template_child(widgetClass, UserRulesViewController, trustSwitch);
}

static void user_rules_view_controller_init(UserRulesViewController* self)
{
    // Creates the children and fills the bound fields; everything below depends on it.
    gtk_widget_init_template(GTK_WIDGET(self));
    localizeTree(GTK_WIDGET(self));
    adw_window_title_set_title(self->windowTitle, velmora::localized("label_user_rules_title").c_str());
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(self->trustRow), velmora::localized("label_user_rules_trust").c_str());
    adw_action_row_set_subtitle(self->trustRow, velmora::localized("label_user_rules_trust_warning").c_str());
    // Gives the editor a name for screen readers, the same as the window's title. The -1 ends the
    // argument list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(self->textView), GTK_ACCESSIBLE_PROPERTY_LABEL,
        velmora::localized("label_user_rules_title").c_str(), -1);
    // Swapped, so that the handler gets the screen as its first argument instead of the button.
    // The switch below is connected plainly, because its handler takes the switch first.
    g_signal_connect_swapped(self->saveButton, "clicked", G_CALLBACK(onSave), self);
    g_signal_connect_swapped(self->doneButton, "clicked", G_CALLBACK(+[](UserRulesViewController* screen) {
        dismissScreen(VM_BASE_VIEW_CONTROLLER(screen));
    }), self);
    g_signal_connect(self->trustSwitch, "notify::active", G_CALLBACK(onTrustChanged), self);
}

namespace velmora::screens {

// These return the screen's own widgets without a new reference; callers must not unref them.
GtkTextView* userRulesTextView(UserRulesViewController* self) { return self->textView; }
GtkButton* userRulesSaveButton(UserRulesViewController* self) { return self->saveButton; }
GtkButton* userRulesDoneButton(UserRulesViewController* self) { return self->doneButton; }
GtkSwitch* userRulesTrustSwitch(UserRulesViewController* self) { return self->trustSwitch; }
GtkLabel* userRulesResultLabel(UserRulesViewController* self) { return self->resultLabel; }
GtkListBox* userRulesFailuresList(UserRulesViewController* self) { return self->failuresList; }

// The whole text of the editor, line breaks included. GTK returns a copy, which is freed once it
// is in the string.
std::string userRulesText(UserRulesViewController* self)
{
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(self->textView);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result = text;
    g_free(text);
    return result;
}

// Replaces everything in the editor. GTK requires the text to be valid UTF-8.
void userRulesSetText(UserRulesViewController* self, const std::string& text)
{
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(self->textView), text.c_str(), static_cast<int>(text.size()));
}

} // namespace velmora::screens
