#pragma once
// SafariViewController: the category catalogue (the app's main screen: the first tab on phones, the first menu entry on desktops). Selecting the enable row or any row of the first group opens the enabling guide full screen.
// Everything else is CatalogueViewController's.

#include "Velmora/Screens/CatalogueViewController.h"

G_BEGIN_DECLS
#define VM_TYPE_SAFARI_VIEW_CONTROLLER (safari_view_controller_get_type())
G_DECLARE_FINAL_TYPE(SafariViewController, safari_view_controller, VM, SAFARI_VIEW_CONTROLLER, CatalogueViewController)
G_END_DECLS
