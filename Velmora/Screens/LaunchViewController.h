#pragma once
// LaunchViewController: the first screen of the main window. Once shown it
// chooses the window's root, once: the tab bar for the phone idiom, the
// split view for every other. Outside a window it does nothing.

#include "Velmora/Screens/BaseViewController.h"

G_BEGIN_DECLS
#define VM_TYPE_LAUNCH_VIEW_CONTROLLER (launch_view_controller_get_type())
G_DECLARE_FINAL_TYPE(LaunchViewController, launch_view_controller, VM, LAUNCH_VIEW_CONTROLLER, BaseViewController)
G_END_DECLS

namespace velmora::screens {

// Replaces the launch screen in its window by the shell for the idiom;
// returns the shell, or nullptr when the screen is in no window.
GtkWidget* launchChooseRoot(LaunchViewController*);

} // namespace velmora::screens
