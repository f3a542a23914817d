#pragma once
// Sends the feedback mail from a screen: when some application handles mail
// addresses, a "mailto:" address with the support address, the subject and
// the body (a fresh feedback id each time) is opened; otherwise the plain
// "mailto://" address of the support mailbox. When the mail application
// cannot be started, the screen shows the reason as an error overlay
// (`errorOnWindow` chooses the container).

#include "Velmora/Screens/BaseViewController.h"

namespace velmora::screens {

void composeFeedbackMail(BaseViewController* from, bool errorOnWindow);

} // namespace velmora::screens
