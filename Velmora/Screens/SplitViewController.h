#pragma once
// SplitViewController: the desktop shell, two columns side by side in a
// leaflet: the left menu and the content column (its navigation stack).
//
// It starts with the category screen in the content column and follows
// "SplitLeftDidSelected": an object that is not a menu key, or the key
// already selected, changes nothing; `safari` shows the category screen
// again, `region` the regional screen (created on first use and kept),
// `policy` and `term` a new web page screen each time, without a cancel
// button.
//
// Folded (a window narrower than both columns), one column shows at a time:
// the content screen's header bar gets a back button to the menu (Alt+Left
// too), the menu's header bar the window buttons, and choosing the entry
// already shown goes back to it.

#include "Velmora/Support/SplitLeftKey.h"

#include <adwaita.h>

G_BEGIN_DECLS
#define VM_TYPE_SPLIT_VIEW_CONTROLLER (split_view_controller_get_type())
G_DECLARE_FINAL_TYPE(SplitViewController, split_view_controller, VM, SPLIT_VIEW_CONTROLLER, GtkWidget)
G_END_DECLS

typedef struct _NewSplitLeftViewController NewSplitLeftViewController;
typedef struct _SafariViewController SafariViewController;
typedef struct _RegionViewController RegionViewController;

namespace velmora::screens {

SplitViewController* splitViewControllerNew();
void splitViewUpdateSelected(SplitViewController*, GVariant* object);
SplitLeftKey splitViewSelectedKey(SplitViewController*);
NewSplitLeftViewController* splitViewMenu(SplitViewController*);
SafariViewController* splitViewSafariVC(SplitViewController*);
RegionViewController* splitViewRegionVC(SplitViewController*); // nullptr until first shown
// The screen at the root of the content column.
GtkWidget* splitViewContent(SplitViewController*);
GtkWidget* splitViewGutter(SplitViewController*);
AdwLeaflet* splitViewLeaflet(SplitViewController*);
// The content screen's back button (shown while folded), or nullptr.
GtkButton* splitViewBackButton(SplitViewController*);

} // namespace velmora::screens
