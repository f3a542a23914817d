/*
 * Registers a catalogue screen type that adds no state of its own and sets the class's kind to
 * category during class setup.
 */
#include "Velmora/Screens/SafariViewController.h"

struct _SafariViewController {
    CatalogueViewController parent_instance;
};

G_DEFINE_TYPE(SafariViewController, safari_view_controller, VM_TYPE_CATALOGUE_VIEW_CONTROLLER)

static void safari_view_controller_class_init(SafariViewControllerClass* klass)
{
    VM_CATALOGUE_VIEW_CONTROLLER_CLASS(klass)->kind = velmora::CatalogueKind::category;
}

static void safari_view_controller_init(SafariViewController*)
{
}
