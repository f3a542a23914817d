/*
 * Opens a feedback mail in the user's mail program, or shows a dialog with the support address
 * when there is none. The launcher is asked first, so the mail address is built and opened only
 * when something can take it. A failure to open comes back as text, with an empty string for
 * success, and is shown on the calling screen.
 */
#include "Velmora/Screens/FeedbackMailer.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/UriLauncher.h"
#include "Velmora/Support/AppSettings.h"
#include "Velmora/Support/FeedbackMail.h"

namespace velmora::screens {

void composeFeedbackMail(BaseViewController* from, bool errorOnWindow)
{
    if (!uriLauncher().canSendMail()) {
        presentNoMailProgram(GTK_WIDGET(from));
        return;
    }
    std::string error = openUri(FeedbackMail::composeURI());
    if (!error.empty())
        showError(from, error, errorOnWindow, errorDelay);
}

AdwMessageDialog* presentNoMailProgram(GtkWidget* from)
{
    // Without a widget, or with one that is not in a window yet, the dialog has no parent.
    GtkRoot* root = from ? gtk_widget_get_root(from) : nullptr;
    GtkWindow* parent = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    const std::string address(AppSettings::supportMail);
    // The message names the address where its text has "%s".
    std::string message = localized("label_mail_none_message");
    // Replaces the first mark as plain text; 2 is the length of "%s". A translation without the
    // mark stays as it is.
    if (auto at = message.find("%s"); at != std::string::npos)
        message.replace(at, 2, address);
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(parent, localized("label_mail_none_title").c_str(), message.c_str()));
    adw_message_dialog_add_responses(dialog, "close", localized("label_mail_none_close").c_str(), copyAddressResponse,
        localized("label_mail_none_copy").c_str(), nullptr);
    adw_message_dialog_set_response_appearance(dialog, copyAddressResponse, ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(dialog, copyAddressResponse);
    // Escape answers "close", so dismissing the dialog leaves the clipboard alone.
    adw_message_dialog_set_close_response(dialog, "close");
    g_signal_connect(dialog, "response", G_CALLBACK(+[](AdwMessageDialog* shown, const char* response, gpointer) {
        if (g_strcmp0(response, copyAddressResponse) == 0)
            gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(shown)), std::string(AppSettings::supportMail).c_str());
    }), nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
    return dialog;
}

} // namespace velmora::screens
