/*
 * Puts up a short alert in a message dialog and reports the answer through one callback.
 * checkAlertPresent builds the dialog, places the widget in it as the extra child and keeps a
 * plain pointer to it. Both ways of answering, the dialog's response signal and the two click
 * functions, meet in finish, which takes the dialog down and then passes on a single bool. The
 * callback has to be set before an answer arrives, since an answer without one only closes the
 * dialog.
 */
#include "Velmora/Screens/SafariCheckAlertViewController.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/SafariViewExtensionGuideCell.h"

namespace {

// Held by pointer because GObject hands out zeroed memory and runs no C++ constructors, so a
// std::function could not sit in the instance struct itself.
struct AlertState {
    std::function<void(bool)> viewGuideBlock;
};

} // namespace

struct _SafariCheckAlertViewController {
    BaseViewController parent_instance;
    GtkWidget* shadowView;
    GtkPicture* picture;
    AdwMessageDialog* dialog; // weak: owned by the window list while shown
    AlertState* state;
};

G_DEFINE_TYPE(SafariCheckAlertViewController, safari_check_alert_view_controller, VM_TYPE_BASE_VIEW_CONTROLLER)

using namespace velmora::screens;

namespace {

// Dismisses without animation, then calls the block. The alert is kept alive
// for the call, as the dialog that owns it goes.
void finish(SafariCheckAlertViewController* self, bool openGuide)
{
    g_object_ref(self);
    if (AdwMessageDialog* dialog = self->dialog) {
        // Cleared first, so checkAlertDialog already gives nullptr while the dialog is torn down
        // and while the block runs.
        self->dialog = nullptr;
        // Keeps a response sent during the teardown from entering finish again and calling the
        // block twice.
        g_signal_handlers_disconnect_by_data(dialog, self);
        gtk_window_destroy(GTK_WINDOW(dialog));
    }
    // A copy, so the block may replace viewGuideBlock while it runs without destroying the
    // function being executed.
    std::function<void(bool)> block = self->state->viewGuideBlock;
    if (block)
        block(openGuide);
    g_object_unref(self);
}

void onResponse(AdwMessageDialog*, const char* response, SafariCheckAlertViewController* self)
{
    // Only view_guide gives true; got_it, which is also the close response, gives false.
    finish(self, g_strcmp0(response, checkAlertViewGuideResponse) == 0);
}

} // namespace

static void safari_check_alert_view_controller_dispose(GObject* object)
{
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_SAFARI_CHECK_ALERT_VIEW_CONTROLLER);
    G_OBJECT_CLASS(safari_check_alert_view_controller_parent_class)->dispose(object);
}

static void safari_check_alert_view_controller_finalize(GObject* object)
{
    // Freed here and not in dispose, which can run more than once and while others still hold
    // references.
    delete VM_SAFARI_CHECK_ALERT_VIEW_CONTROLLER(object)->state;
    G_OBJECT_CLASS(safari_check_alert_view_controller_parent_class)->finalize(object);
}

static void safari_check_alert_view_controller_class_init(SafariCheckAlertViewControllerClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = safari_check_alert_view_controller_dispose;
    G_OBJECT_CLASS(klass)->finalize = safari_check_alert_view_controller_finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/org/velmora/Velmora/ui/SafariCheckAlertViewController.ui");
    gtk_widget_class_bind_template_child(widgetClass, SafariCheckAlertViewController, shadowView);
    gtk_widget_class_bind_template_child(widgetClass, SafariCheckAlertViewController, picture);
}

static void safari_check_alert_view_controller_init(SafariCheckAlertViewController* self)
{
    self->state = new AlertState;
    gtk_widget_init_template(GTK_WIDGET(self));
    // The alert is short-lived: its picture takes the style it opens in.
    bool dark = adw_style_manager_get_dark(adw_style_manager_get_default());
    // In the dark style this is /org/velmora/Velmora/ui/guide/dark/check_alert.svg, in the light
    // one the same path without dark/.
    gtk_picture_set_resource(self->picture, velmora::screens::guidePicturePath("check_alert", dark).c_str());
    gtk_accessible_update_state(GTK_ACCESSIBLE(self->picture), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

namespace velmora::screens {

void checkAlertSetViewGuideBlock(SafariCheckAlertViewController* self, std::function<void(bool openGuide)> block)
{
    self->state->viewGuideBlock = std::move(block);
}

AdwMessageDialog* checkAlertPresent(SafariCheckAlertViewController* self, GtkWidget* from)
{
    // With a null `from`, or one that is not in a window, parent stays null and the dialog opens
    // without a parent window.
    GtkRoot* root = from ? gtk_widget_get_root(from) : nullptr;
    GtkWindow* parent = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(parent,
        velmora::localized("label_safari_check_alert_title").c_str(),
        velmora::localized("label_safari_check_alert_message").c_str()));
    adw_message_dialog_add_responses(dialog,
        checkAlertGotItResponse, velmora::localized("label_safari_check_alert_got_it").c_str(),
        checkAlertViewGuideResponse, velmora::localized("label_safari_check_alert_view_guide").c_str(),
        nullptr);
    adw_message_dialog_set_response_appearance(dialog, checkAlertViewGuideResponse, ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(dialog, checkAlertViewGuideResponse);
    // Escape or closing the window therefore calls the block with false, while Enter takes the
    // default response and calls it with true.
    adw_message_dialog_set_close_response(dialog, checkAlertGotItResponse);
    adw_message_dialog_set_extra_child(dialog, GTK_WIDGET(self));
    // The dialog may be closed, and answer, after the alert has gone.
    g_signal_connect_object(dialog, "response", G_CALLBACK(onResponse), self, GConnectFlags(0));
    self->dialog = dialog;
    gtk_window_present(GTK_WINDOW(dialog));
    baseViewControllerLoadViewIfNeeded(VM_BASE_VIEW_CONTROLLER(self));
    return dialog;
}

AdwMessageDialog* checkAlertDialog(SafariCheckAlertViewController* self)
{
    return self->dialog;
}

void checkAlertGotItButtonClick(SafariCheckAlertViewController* self)
{
    finish(self, false);
}

void checkAlertViewGuideButtonClick(SafariCheckAlertViewController* self)
{
    finish(self, true);
}

} // namespace velmora::screens
