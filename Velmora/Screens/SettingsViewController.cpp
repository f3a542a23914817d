/*
 * A settings screen whose rows are buttons from a template. Class set-up binds the template's
 * children to fields; instance set-up connects the buttons to one shared click handler and adds a
 * further row built in code. The title and side margins are set in the view_did_load override. A
 * click presents another screen or hands over to the mail, share or address-opening helpers.
 */
#include "Velmora/Screens/SettingsViewController.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/AppActions.h"
#include "Velmora/Screens/BlockingScreens.h"
#include "Velmora/Screens/CustomWebViewController.h"
#include "Velmora/Screens/FeedbackMailer.h"
#include "Velmora/Screens/GnomeWebRow.h"
#include "Velmora/Screens/WidgetProperties.h"
#include "Velmora/Screens/Presentation.h"
#include "Velmora/Screens/SafariViewExtensionGuideController.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/ShareSheet.h"
#include "Velmora/Screens/UriLauncher.h"
#include "Velmora/Support/AppSettings.h"
#include "Velmora/Support/Review.h"

#include <adwaita.h>

// The parent must stay the first member, since GObject casts treat a pointer to this struct as one
// to its parent. Each bound field's name is also the id looked up in the template.
struct _SettingsViewController {
    BaseViewController parent_instance;
    AdwHeaderBar* headerBar;
    AdwWindowTitle* windowTitle;
    GtkWidget* stackView;
    GtkButton* userRulesButton;
    GtkButton* allowListButton;
    GtkButton* tutorialButton;
    GtkButton* youtubeButton;
    GtkButton* emailSupportButton;
    GtkButton* shareButton;
    GtkButton* writeReviewButton;
    GtkButton* writeReviewRecommendButton;
    GtkButton* privacyButton;
    GtkButton* termButton;
    // Created in init rather than bound, so disposing the template does not clear this field.
    GtkWidget* gnomeWebRow;
};

G_DEFINE_TYPE(SettingsViewController, settings_view_controller, VM_TYPE_BASE_VIEW_CONTROLLER)

using namespace velmora::screens;

namespace {

constexpr int stackMargin = 16;

// A row is a button holding an icon, a label and an arrow: it is named by
// its label, and the pictures are left out of what a screen reader reads.
void nameButtonByItsLabel(GtkButton* button)
{
    GtkWidget* box = gtk_button_get_child(button);
    // Only direct children are visited, and a button without a child is left alone. With several
    // labels the last would give the name, as each update replaces the one before.
    for (GtkWidget* child = box ? gtk_widget_get_first_child(box) : nullptr; child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_LABEL(child))
            gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                gtk_label_get_text(GTK_LABEL(child)), -1);
        else
            gtk_accessible_update_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    }
}

void presentGuide(SettingsViewController* self)
{
    auto guide = instantiateScreen<SafariViewExtensionGuideController>("Safari", VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER);
    presentScreen(GTK_WIDGET(self), VM_BASE_VIEW_CONTROLLER(guide.get()), true);
}

void presentPage(SettingsViewController* self, const char* titleKey, const std::string& address)
{
    auto page = instantiateScreen<CustomWebViewController>("Main", VM_TYPE_CUSTOM_WEB_VIEW_CONTROLLER);
    // Title and address are set before presenting, because a screen loads its view when it is
    // first shown.
    customWebSetNavTitle(page.get(), velmora::localized(titleKey));
    customWebSetUrl(page.get(), address);
    presentScreen(GTK_WIDGET(self), VM_BASE_VIEW_CONTROLLER(page.get()), true);
}

void openReview()
{
    const std::string& address = velmora::writeReviewURL();
    // An address that does not parse as an absolute URI, such as one lacking a scheme, makes the
    // click do nothing.
    if (g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr))
        openUri(address);
}

// Rows are told apart by pointer, so a new one needs a branch here as well as a place in init's
// list; a button that matches no branch does nothing.
void onClicked(GtkButton* button, SettingsViewController* self)
{
    if (button == self->userRulesButton)
        presentUserRules(GTK_WIDGET(self), true);
    else if (button == self->allowListButton)
        presentAllowList(GTK_WIDGET(self), true);
    else if (button == self->tutorialButton || button == self->youtubeButton)
        presentGuide(self);
    else if (button == self->emailSupportButton)
        composeFeedbackMail(VM_BASE_VIEW_CONTROLLER(self), false);
    else if (button == self->shareButton)
        presentShareSheet(GTK_WIDGET(button), std::string(velmora::AppSettings::sharePageURL));
    else if (button == self->writeReviewButton || button == self->writeReviewRecommendButton)
        openReview();
    else if (button == self->privacyButton)
        presentPage(self, "label_settings_privacy",
            shippedPageOr(velmora::AppSettings::privacyPolicyPage, velmora::AppSettings::privacyPolicyURL));
    else if (button == self->termButton)
        presentPage(self, "label_settings_term", shippedPageOr(velmora::AppSettings::termsPage, velmora::AppSettings::termsURL));
}

} // namespace

static void settings_view_did_load(BaseViewController* base)
{
    auto* self = VM_SETTINGS_VIEW_CONTROLLER(base);
    adw_window_title_set_title(self->windowTitle, velmora::localized("label_tabBar_title_3").c_str());
    // Start and end swap sides with the text direction. Left to right, the stack gets start 16 and
    // the column end 16; right to left, the stack gets end 16, which is again the left, and the
    // column start 16, the right. The direction is read only here, so a later change does not by
    // itself reassign the margins.
    bool rightToLeft = gtk_widget_get_direction(GTK_WIDGET(self)) == GTK_TEXT_DIR_RTL;
    gtk_widget_set_margin_start(self->stackView, rightToLeft ? 0 : stackMargin);
    gtk_widget_set_margin_end(self->stackView, rightToLeft ? stackMargin : 0);
    // The stack's margins keep 16 on the left in both directions; its
    // column gives the right side the same room.
    GtkWidget* column = gtk_widget_get_parent(self->stackView);
    gtk_widget_set_margin_start(column, rightToLeft ? stackMargin : 0);
    gtk_widget_set_margin_end(column, rightToLeft ? 0 : stackMargin);
}

static void settings_view_controller_dispose(GObject* object)
{
    // Releases the template's children and sets their bound fields to null, so nothing that runs
    // after this may rely on them.
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_SETTINGS_VIEW_CONTROLLER);
    G_OBJECT_CLASS(settings_view_controller_parent_class)->dispose(object);
}

static void settings_view_controller_class_init(SettingsViewControllerClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = settings_view_controller_dispose;
    VM_BASE_VIEW_CONTROLLER_CLASS(klass)->view_did_load = settings_view_did_load;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/ui/SettingsViewController.ui");
    // Bindings must follow the call that sets the template. A button listed in init but not bound
    // here would still be null there.
    gtk_widget_class_bind_template_child(widgetClass, SettingsViewController, headerBar);
    gtk_widget_class_bind_template_child(widgetClass, SettingsViewController, windowTitle);
    gtk_widget_class_bind_template_child(widgetClass, SettingsViewController, stackView);
    gtk_widget_class_bind_template_child(widgetClass, SettingsViewController, tutorialButton);
    gtk_widget_class_bind_template_child(widgetClass, SettingsViewController, youtubeButton);
    gtk_widget_class_bind_template_child(widgetClass, SettingsViewController, emailSupportButton);
    gtk_widget_class_bind_template_child(widgetClass, SettingsViewController, shareButton);
    gtk_widget_class_bind_template_child(widgetClass, SettingsViewController, writeReviewButton);
    gtk_widget_class_bind_template_child(widgetClass, SettingsViewController, writeReviewRecommendButton);
    gtk_widget_class_bind_template_child(widgetClass, SettingsViewController, privacyButton);
    gtk_widget_class_bind_template_child(widgetClass, SettingsViewController, userRulesButton);
    gtk_widget_class_bind_template_child(widgetClass, SettingsViewController, allowListButton);
    gtk_widget_class_bind_template_child(widgetClass, SettingsViewController, termButton);
}

static void settings_view_controller_init(SettingsViewController* self)
{
    // Must come first: the bound fields used below are null until the template has been built.
    gtk_widget_init_template(GTK_WIDGET(self));
    localizeTree(GTK_WIDGET(self));
    adw_header_bar_pack_end(self->headerBar, newPrimaryMenuButton(false));
    for (GtkButton* button : { self->userRulesButton, self->allowListButton, self->tutorialButton, self->youtubeButton,
             self->emailSupportButton, self->shareButton, self->writeReviewButton, self->writeReviewRecommendButton,
             self->privacyButton, self->termButton }) {
        g_signal_connect(button, "clicked", G_CALLBACK(onClicked), self);
        // Copies the label's text as it is now, so it comes after localizeTree; a text set later
        // would not reach the accessible name.
        nameButtonByItsLabel(button);
    }
    // First in the blocking card.
    self->gnomeWebRow = gnomeWebRowNew("settings-row");
    // A null sibling puts the row at the start. The cast requires userRulesButton to stay a direct
    // child of a GtkBox.
    gtk_box_insert_child_after(GTK_BOX(gtk_widget_get_parent(GTK_WIDGET(self->userRulesButton))), self->gnomeWebRow, nullptr);
}

namespace velmora::screens {

GtkButton* settingsButton(SettingsViewController* self, SettingsAction action)
{
    // With no default case the compiler can warn about an action left out; the null below covers
    // values outside the enumeration.
    switch (action) {
    case SettingsAction::userRules: return self->userRulesButton;
    case SettingsAction::allowList: return self->allowListButton;
    case SettingsAction::tutorial: return self->tutorialButton;
    case SettingsAction::youtube: return self->youtubeButton;
    case SettingsAction::emailSupport: return self->emailSupportButton;
    case SettingsAction::share: return self->shareButton;
    case SettingsAction::writeReview: return self->writeReviewButton;
    case SettingsAction::writeReviewRecommend: return self->writeReviewRecommendButton;
    case SettingsAction::privacy: return self->privacyButton;
    case SettingsAction::term: return self->termButton;
    }
    return nullptr;
}

GtkWidget* settingsGnomeWebRow(SettingsViewController* self)
{
    return self->gnomeWebRow;
}

GtkSwitch* settingsGnomeWebSwitch(SettingsViewController* self)
{
    return gnomeWebRowSwitch(self->gnomeWebRow);
}

GtkWidget* settingsStackView(SettingsViewController* self)
{
    return self->stackView;
}

const char* settingsTitle(SettingsViewController* self)
{
    // The string belongs to the title widget: callers must not free it, nor keep it past a title
    // change.
    return adw_window_title_get_title(self->windowTitle);
}

} // namespace velmora::screens
