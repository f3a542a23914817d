/*
 * Builds a list row whose content comes from a template, then names, localizes and labels it once
 * at construction. It holds no state of its own and has no update path, so a change of language
 * needs a new row.
 */
#include "Velmora/Screens/SafariEnableBlockingCell.h"

#include "Velmora/Platform/Localization.h"
#include "Velmora/Screens/WidgetProperties.h"

struct _SafariEnableBlockingCell {
    GtkListBoxRow parent_instance;
};

G_DEFINE_TYPE(SafariEnableBlockingCell, safari_enable_blocking_cell, GTK_TYPE_LIST_BOX_ROW)

static void safari_enable_blocking_cell_dispose(GObject* object)
{
    gtk_widget_dispose_template(GTK_WIDGET(object), VM_TYPE_SAFARI_ENABLE_BLOCKING_CELL);
    G_OBJECT_CLASS(safari_enable_blocking_cell_parent_class)->dispose(object);
}

static void safari_enable_blocking_cell_class_init(SafariEnableBlockingCellClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = safari_enable_blocking_cell_dispose;
    gtk_widget_class_set_template_from_resource(GTK_WIDGET_CLASS(klass), "/org/velmora/Velmora/ui/SafariEnableBlockingCell.ui");
}

static void safari_enable_blocking_cell_init(SafariEnableBlockingCell* self)
{
    // Has to come first: the children that localizeTree is meant to reach are created here.
    gtk_widget_init_template(GTK_WIDGET(self));
    gtk_widget_set_name(GTK_WIDGET(self), velmora::screens::enableCellReuseIdentifier);
    velmora::screens::localizeTree(GTK_WIDGET(self));
    // The row is one stop: read by its title and text.
    gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_LABEL, velmora::localized("label_safari_enable_title").c_str(),
        GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, velmora::localized("label_safari_enable_desc").c_str(), -1);
}

namespace velmora::screens {

SafariEnableBlockingCell* safariEnableBlockingCellNew()
{
    // The new row carries a floating reference, which the list it is added to takes over.
    return VM_SAFARI_ENABLE_BLOCKING_CELL(g_object_new(VM_TYPE_SAFARI_ENABLE_BLOCKING_CELL, nullptr));
}

} // namespace velmora::screens
