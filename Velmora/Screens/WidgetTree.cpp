/*
 * Searches a GTK widget tree by recursion, testing a widget before its children and stopping at
 * the first match; a null root gives nullptr.
 */
#include "Velmora/Screens/WidgetTree.h"

namespace velmora::screens {

GtkWidget* findDescendant(GtkWidget* root, const std::function<bool(GtkWidget*)>& match)
{
    if (!root)
        return nullptr;
    if (match(root))
        return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = findDescendant(child, match))
            return found;
    }
    return nullptr;
}

} // namespace velmora::screens
