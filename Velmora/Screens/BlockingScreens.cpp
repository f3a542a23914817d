/*
 * Builds the rules screen or the allow list through the screen factory and hands it to
 * presentScreen, returning the window it is shown in.
 */
#include "Velmora/Screens/BlockingScreens.h"

#include "Velmora/Screens/AllowListViewController.h"
#include "Velmora/Screens/Presentation.h"
#include "Velmora/Screens/ScreenFactory.h"
#include "Velmora/Screens/UserRulesViewController.h"

namespace velmora::screens {

GtkWindow* presentUserRules(GtkWidget* from, bool fullScreen)
{
    auto screen = instantiateScreen<UserRulesViewController>("Main", VM_TYPE_USER_RULES_VIEW_CONTROLLER);
    GtkWindow* window = presentScreen(from, VM_BASE_VIEW_CONTROLLER(screen.get()), fullScreen);
    // The default size applies to the separate window only; a full-screen presentation keeps the
    // size presentScreen gives it.
    if (!fullScreen)
        gtk_window_set_default_size(window, 720, 640);
    return window;
}

// Takes the same steps as presentUserRules with another screen and a smaller window, so a change
// to how one is opened probably belongs in both.
GtkWindow* presentAllowList(GtkWidget* from, bool fullScreen)
{
    auto screen = instantiateScreen<AllowListViewController>("Main", VM_TYPE_ALLOW_LIST_VIEW_CONTROLLER);
    GtkWindow* window = presentScreen(from, VM_BASE_VIEW_CONTROLLER(screen.get()), fullScreen);
    if (!fullScreen)
        gtk_window_set_default_size(window, 560, 520);
    return window;
}

} // namespace velmora::screens
