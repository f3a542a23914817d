/*
 * Turns clicks on the rows of a side menu into either a posted selection or a newly opened screen.
 * Every button reaches onClicked, which compares it with the fields bound from the template. The
 * first four entries go through menuSelectEntry, which moves the highlight and then posts the
 * entry's key, while the others open something and leave the highlight where it was. The highlight
 * lives in two places that have to change together: selectedView, which owns a reference to the
 * row, and the CSS classes on the row, its image and its label.
 */
#include "Velmora/Screens/NewSplitLeftViewController.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/AppActions.h"
#include "Velmora/Screens/BlockingScreens.h"
#include "Velmora/Screens/FeedbackMailer.h"
#include "Velmora/Screens/GnomeWebRow.h"
#include "Velmora/Screens/WidgetProperties.h"
#include "Velmora/Screens/NotificationCenter.h"
#include "Velmora/Screens/Presentation.h"
#include "Velmora/Screens/SafariViewExtensionGuideController.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/ShareSheet.h"
#include "Velmora/Screens/UriLauncher.h"
#include "Velmora/Support/AppSettings.h"
#include "Velmora/Support/Review.h"

#include <adwaita.h>

// The widget pointers are filled by gtk_widget_init_template from the bindings in class_init, so
// they are unset before that call. A binding uses the field's own name as the id in the UI
// resource, hence renaming a field means renaming the id there as well.
struct _NewSplitLeftViewController {
    BaseViewController parent_instance;
    AdwHeaderBar* headerBar;
    AdwWindowTitle* windowTitle;
    GtkWidget* safariRow;
    GtkButton* safariButton;
    GtkButton* regionButton;
    GtkButton* privacyButton;
    GtkButton* termButton;
    GtkButton* userRulesButton;
    GtkButton* allowListButton;
    GtkButton* tutorialButton;
    GtkButton* youtubeButton;
    GtkButton* emailSupportButton;
    GtkButton* writeReviewButton;
    GtkButton* shareButton;
    GtkWidget* initialRowView; // weak: the template's first row
    GtkWidget* selectedView;   // strong while set
};

G_DEFINE_TYPE(NewSplitLeftViewController, new_split_left_view_controller, VM_TYPE_BASE_VIEW_CONTROLLER)

using namespace velmora::screens;

namespace {

// Looks only one level deep, so a label nested inside the row's button is not mistaken for the
// row's own label. Returns the first match in sibling order, or nullptr when no child matches.
template <typename Type>
GtkWidget* firstDirectChild(GtkWidget* row, Type isType)
{
    for (GtkWidget* child = gtk_widget_get_first_child(row); child; child = gtk_widget_get_next_sibling(child)) {
        if (isType(child))
            return child;
    }
    return nullptr;
}

GtkWidget* firstImage(GtkWidget* row)
{
    return firstDirectChild(row, [](GtkWidget* widget) { return GTK_IS_IMAGE(widget); });
}

GtkWidget* firstLabel(GtkWidget* row)
{
    return firstDirectChild(row, [](GtkWidget* widget) { return GTK_IS_LABEL(widget); });
}

// Undoes exactly what highlightRow adds, so a class added there has to be removed here too. The
// image swaps between two classes, the label merely loses one. selectedView itself is kept, as the
// caller replaces it afterwards.
void clearRowHighlight(NewSplitLeftViewController* self)
{
    GtkWidget* row = self->selectedView;
    if (!row)
        return;
    gtk_widget_remove_css_class(row, "highlighted");
    if (GtkWidget* image = firstImage(row)) {
        gtk_widget_remove_css_class(image, "on-accent");
        gtk_widget_add_css_class(image, "accent-tint");
    }
    if (GtkWidget* label = firstLabel(row))
        gtk_widget_remove_css_class(label, "on-accent");
}

// Works on the button's parent, since the row carries the classes and the button merely lies over
// it. A button without a parent leaves the old highlight untouched.
void highlightRow(NewSplitLeftViewController* self, GtkButton* button)
{
    GtkWidget* row = gtk_widget_get_parent(GTK_WIDGET(button));
    if (!row)
        return;
    // Has to run before selectedView is replaced, because it finds the old row through that field.
    // When the same row is clicked again its classes are taken off and put back, so it ends up
    // highlighted as before.
    clearRowHighlight(self);
    gtk_widget_add_css_class(row, "highlighted");
    if (GtkWidget* image = firstImage(row)) {
        gtk_widget_remove_css_class(image, "accent-tint");
        gtk_widget_add_css_class(image, "on-accent");
    }
    if (GtkWidget* label = firstLabel(row))
        gtk_widget_add_css_class(label, "on-accent");
    // g_set_object references the new row before it releases the old one and does nothing if both
    // are the same, so the field holds exactly one reference however often a row is clicked.
    g_set_object(&self->selectedView, row);
}

void presentGuide(NewSplitLeftViewController* self)
{
    auto guide = instantiateScreen<SafariViewExtensionGuideController>("Safari", VM_TYPE_SAFARI_VIEW_EXTENSION_GUIDE_CONTROLLER);
    presentScreen(GTK_WIDGET(self), VM_BASE_VIEW_CONTROLLER(guide.get()), false);
}

// One handler serves all the buttons and tells them apart by pointer, so a new button needs a
// branch here as well as a place in the connect loop of init. A button that matches no branch is
// ignored. The tutorial and youtube entries open the same guide.
void onClicked(GtkButton* button, NewSplitLeftViewController* self)
{
    using velmora::SplitLeftKey;
    if (button == self->safariButton)
        menuSelectEntry(self, button, SplitLeftKey::safari);
    else if (button == self->regionButton)
        menuSelectEntry(self, button, SplitLeftKey::region);
    else if (button == self->privacyButton)
        menuSelectEntry(self, button, SplitLeftKey::policy);
    else if (button == self->termButton)
        menuSelectEntry(self, button, SplitLeftKey::term);
    else if (button == self->userRulesButton)
        presentUserRules(GTK_WIDGET(self), false);
    else if (button == self->allowListButton)
        presentAllowList(GTK_WIDGET(self), false);
    else if (button == self->tutorialButton || button == self->youtubeButton)
        presentGuide(self);
    else if (button == self->emailSupportButton)
        composeFeedbackMail(VM_BASE_VIEW_CONTROLLER(self), true);
    else if (button == self->writeReviewButton) {
        // g_uri_is_valid accepts only absolute URIs. With any other address the click has no
        // effect and no message is shown.
        const std::string& address = velmora::writeReviewURL();
        if (g_uri_is_valid(address.c_str(), G_URI_FLAGS_NONE, nullptr))
            openUri(address);
    } else if (button == self->shareButton)
        presentShareSheet(GTK_WIDGET(button), std::string(velmora::AppSettings::sharePageURL));
}

} // namespace

// Makes the first row the current selection, so that the first highlightRow call has a row to
// clear. Only the reference is taken here: no CSS class is added and nothing is posted. It relies
// on init having set initialRowView.
static void menu_view_did_load(BaseViewController* base)
{
    auto* self = VM_NEW_SPLIT_LEFT_VIEW_CONTROLLER(base);
    g_set_object(&self->selectedView, self->initialRowView);
}

// GObject may run dispose more than once. g_clear_object also nulls the field, so a second run
// does not release the row twice. The template children go before the parent class is called,
// while the instance is still usable as a widget.
static void new_split_left_view_controller_dispose(GObject* object)
{
    auto* self = VM_NEW_SPLIT_LEFT_VIEW_CONTROLLER(object);
    g_clear_object(&self->selectedView);
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_NEW_SPLIT_LEFT_VIEW_CONTROLLER);
    G_OBJECT_CLASS(new_split_left_view_controller_parent_class)->dispose(object);
}

// Runs once for the type, before the first instance is initialised. The template has to be set
// here together with its children, because gtk_widget_init_template reads both when it builds an
// instance.
static void new_split_left_view_controller_class_init(NewSplitLeftViewControllerClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = new_split_left_view_controller_dispose;
    VM_BASE_VIEW_CONTROLLER_CLASS(klass)->view_did_load = menu_view_did_load;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/ui/NewSplitLeftViewController.ui");
    gtk_widget_class_bind_template_child(widgetClass, NewSplitLeftViewController, headerBar);
    gtk_widget_class_bind_template_child(widgetClass, NewSplitLeftViewController, windowTitle);
    gtk_widget_class_bind_template_child(widgetClass, NewSplitLeftViewController, safariRow);
    gtk_widget_class_bind_template_child(widgetClass, NewSplitLeftViewController, safariButton);
    gtk_widget_class_bind_template_child(widgetClass, NewSplitLeftViewController, regionButton);
    gtk_widget_class_bind_template_child(widgetClass, NewSplitLeftViewController, privacyButton);
    gtk_widget_class_bind_template_child(widgetClass, NewSplitLeftViewController, termButton);
    gtk_widget_class_bind_template_child(widgetClass, NewSplitLeftViewController, userRulesButton);
    gtk_widget_class_bind_template_child(widgetClass, NewSplitLeftViewController, allowListButton);
    gtk_widget_class_bind_template_child(widgetClass, NewSplitLeftViewController, tutorialButton);
    gtk_widget_class_bind_template_child(widgetClass, NewSplitLeftViewController, youtubeButton);
    gtk_widget_class_bind_template_child(widgetClass, NewSplitLeftViewController, emailSupportButton);
    gtk_widget_class_bind_template_child(widgetClass, NewSplitLeftViewController, writeReviewButton);
    gtk_widget_class_bind_template_child(widgetClass, NewSplitLeftViewController, shareButton);
}

// The template comes first, as every later step uses the bound fields. localizeTree runs before
// the loop because the loop copies each label's text into a button's accessible name; a label text
// changed after that would not reach the name.
static void new_split_left_view_controller_init(NewSplitLeftViewController* self)
{
    gtk_widget_init_template(GTK_WIDGET(self));
    localizeTree(GTK_WIDGET(self));
    adw_header_bar_pack_end(self->headerBar, newPrimaryMenuButton(true));
    // Borrowed from the template without a reference of its own; menu_view_did_load later takes
    // the strong one through selectedView.
    self->initialRowView = self->safariRow;
    for (GtkButton* button : { self->safariButton, self->regionButton, self->privacyButton, self->termButton,
             self->userRulesButton, self->allowListButton, self->tutorialButton, self->youtubeButton,
             self->emailSupportButton, self->writeReviewButton, self->shareButton }) {
        // The signal holds no reference to self. The buttons are part of self's own template, so a
        // reference back would form a cycle and keep the menu alive.
        g_signal_connect(button, "clicked", G_CALLBACK(onClicked), self);
        // The button lies over its row: it is named after the row's label.
        if (GtkWidget* label = firstLabel(gtk_widget_get_parent(GTK_WIDGET(button))))
            gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                gtk_label_get_text(GTK_LABEL(label)), -1);
    }
    // "Block in GNOME Web" opens the help rows, as in Settings.
    GtkWidget* tutorialRow = gtk_widget_get_parent(GTK_WIDGET(self->tutorialButton));
    // Places the new row directly above the tutorial row by inserting it after that row's previous
    // sibling: from A, tutorial the result is A, new, tutorial. If the tutorial row came first,
    // the sibling would be null, which GtkBox takes as the start of the box.
    gtk_box_insert_child_after(GTK_BOX(gtk_widget_get_parent(tutorialRow)), gnomeWebRowNew("menu-row"), gtk_widget_get_prev_sibling(tutorialRow));
}

namespace velmora::screens {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new MenuAction. The nullptr at the end is reached only by a value outside the enumeration. The
// button returned stays owned by the menu.
GtkButton* menuButton(NewSplitLeftViewController* self, MenuAction action)
{
    switch (action) {
    case MenuAction::safari: return self->safariButton;
    case MenuAction::region: return self->regionButton;
    case MenuAction::privacy: return self->privacyButton;
    case MenuAction::term: return self->termButton;
    case MenuAction::userRules: return self->userRulesButton;
    case MenuAction::allowList: return self->allowListButton;
    case MenuAction::tutorial: return self->tutorialButton;
    case MenuAction::youtube: return self->youtubeButton;
    case MenuAction::emailSupport: return self->emailSupportButton;
    case MenuAction::writeReview: return self->writeReviewButton;
    case MenuAction::share: return self->shareButton;
    }
    return nullptr;
}

GtkWidget* menuInitialRowView(NewSplitLeftViewController* self)
{
    return self->initialRowView;
}

// Returns a borrowed pointer; a caller that keeps it past the next selection needs its own
// reference. It is nullptr until the view has loaded and again after dispose.
GtkWidget* menuSelectedView(NewSplitLeftViewController* self)
{
    return self->selectedView;
}

// The highlight moves before the post, so an observer that asks for menuSelectedView already gets
// the new row. The key travels as an int32 variant, so observers have to read it with that type.
// Choosing the current entry again posts again.
void menuSelectEntry(NewSplitLeftViewController* self, GtkButton* button, SplitLeftKey key)
{
    highlightRow(self, button);
    NotificationCenter::defaultCenter().post(splitLeftDidSelected, g_variant_new_int32(static_cast<int>(key)));
}

// Reads the CSS class and not selectedView, so it reports what the row shows and works without the
// menu object.
bool menuRowIsHighlighted(GtkWidget* row)
{
    return gtk_widget_has_css_class(row, "highlighted");
}

} // namespace velmora::screens
