#pragma once
// Sends the feedback mail from a screen: when some application handles mail
// addresses, a "mailto:" address with the support address, the subject and
// the body (a fresh feedback id each time) is opened. When the mail
// application cannot be started, the screen shows the reason as an error
// overlay (`errorOnWindow` chooses the container).
//
// Without a mail program nothing is opened: a dialog says so, gives the
// support address and offers to copy it ("copy"; "close" leaves it).

#include "Velmora/Screens/BaseViewController.h"

#include <adwaita.h>

namespace velmora::screens {

inline constexpr const char* copyAddressResponse = "copy";

void composeFeedbackMail(BaseViewController* from, bool errorOnWindow);
// The dialog shown when no mail program is set up.
AdwMessageDialog* presentNoMailProgram(GtkWidget* from);

} // namespace velmora::screens
