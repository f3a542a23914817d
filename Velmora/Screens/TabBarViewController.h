#pragma once
// TabBarViewController: the phone shell, three tabs under a switcher bar:
// the category screen, the regional screen and the settings screen, each
// with its localized title and symbol ("safari", "globe", "gearshape").
// A tab's screen loads when it is first shown.

#include <adwaita.h>

G_BEGIN_DECLS
#define VM_TYPE_TAB_BAR_VIEW_CONTROLLER (tab_bar_view_controller_get_type())
G_DECLARE_FINAL_TYPE(TabBarViewController, tab_bar_view_controller, VM, TAB_BAR_VIEW_CONTROLLER, GtkWidget)
G_END_DECLS

namespace velmora::screens {

TabBarViewController* tabBarViewControllerNew();
AdwViewStack* tabBarStack(TabBarViewController*);
AdwViewSwitcherBar* tabBarSwitcher(TabBarViewController*);
// The screen of tab 0, 1 or 2.
GtkWidget* tabBarScreen(TabBarViewController*, int position);

} // namespace velmora::screens
