#pragma once
// RegionViewController: the regional catalogue (the second tab, the second menu entry). Only the enable row opens the enabling guide, in the default style.
// Everything else is CatalogueViewController's.

#include "Velmora/Screens/CatalogueViewController.h"

G_BEGIN_DECLS
#define VM_TYPE_REGION_VIEW_CONTROLLER (region_view_controller_get_type())
G_DECLARE_FINAL_TYPE(RegionViewController, region_view_controller, VM, REGION_VIEW_CONTROLLER, CatalogueViewController)
G_END_DECLS
