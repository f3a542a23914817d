/*
 * Registers a catalogue screen type that adds no state of its own and sets the class's kind to
 * regional during class setup.
 */
#include "Velmora/Screens/RegionViewController.h"

struct _RegionViewController {
    CatalogueViewController parent_instance;
};

G_DEFINE_TYPE(RegionViewController, region_view_controller, VM_TYPE_CATALOGUE_VIEW_CONTROLLER)

static void region_view_controller_class_init(RegionViewControllerClass* klass)
{
    VM_CATALOGUE_VIEW_CONTROLLER_CLASS(klass)->kind = velmora::CatalogueKind::regional;
}

static void region_view_controller_init(RegionViewController*)
{
}
