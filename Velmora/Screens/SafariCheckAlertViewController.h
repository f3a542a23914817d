#pragma once
// SafariCheckAlertViewController: the one-time alert shown when a content
// blocker is found off in the browser. It is presented in a message dialog
// over the screen's window ("got it" and "view guide"); either button first
// dismisses the dialog and then calls `viewGuideBlock` with whether the
// guide should open.

#include "Velmora/Screens/BaseViewController.h"

#include <adwaita.h>

#include <functional>

G_BEGIN_DECLS
#define VM_TYPE_SAFARI_CHECK_ALERT_VIEW_CONTROLLER (safari_check_alert_view_controller_get_type())
G_DECLARE_FINAL_TYPE(SafariCheckAlertViewController, safari_check_alert_view_controller, VM, SAFARI_CHECK_ALERT_VIEW_CONTROLLER,
    BaseViewController)
G_END_DECLS

namespace velmora::screens {

inline constexpr const char* checkAlertGotItResponse = "got_it";
inline constexpr const char* checkAlertViewGuideResponse = "view_guide";

void checkAlertSetViewGuideBlock(SafariCheckAlertViewController*, std::function<void(bool openGuide)>);
// Shows the alert in a new message dialog over `from`'s window; the dialog
// owns the alert.
AdwMessageDialog* checkAlertPresent(SafariCheckAlertViewController*, GtkWidget* from);
// The dialog while it is shown, else nullptr.
AdwMessageDialog* checkAlertDialog(SafariCheckAlertViewController*);
void checkAlertGotItButtonClick(SafariCheckAlertViewController*);
void checkAlertViewGuideButtonClick(SafariCheckAlertViewController*);

} // namespace velmora::screens
