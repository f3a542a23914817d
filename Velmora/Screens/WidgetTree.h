#pragma once
// Finding a widget in a screen's tree: the first descendant, depth first
// (the root itself included), for which `match` holds, or nullptr.

#include <gtk/gtk.h>

#include <functional>

namespace velmora::screens {

GtkWidget* findDescendant(GtkWidget* root, const std::function<bool(GtkWidget*)>& match);

} // namespace velmora::screens
