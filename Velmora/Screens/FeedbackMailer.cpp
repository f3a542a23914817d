#include "Velmora/Screens/FeedbackMailer.h"

#include "Velmora/Platform/SystemVersion.h"
#include "Velmora/Screens/UriLauncher.h"
#include "Velmora/Support/FeedbackMail.h"

namespace velmora::screens {

void composeFeedbackMail(BaseViewController* from, bool errorOnWindow)
{
    if (!uriLauncher().canSendMail()) {
        // Without a mail program the plain address is handed to the desktop;
        // what it does with it is its own affair.
        openUri(FeedbackMail::fallbackURI());
        return;
    }
    std::string error = openUri(FeedbackMail::composeURI(systemVersion()));
    if (!error.empty())
        showError(from, error, errorOnWindow, errorDelay);
}

} // namespace velmora::screens
