#pragma once
// The overlay layer of a window: the app's windows hold their content in a
// GtkOverlay so that screens can put overlays over the whole window.

#include <gtk/gtk.h>

namespace velmora::screens {

// Makes `content` the window's content, inside a new overlay layer.
void setWindowContent(GtkWindow* window, GtkWidget* content);
// The layer of the window `widget` is in, or nullptr (no window, or a window
// without a layer).
GtkOverlay* windowLayerOf(GtkWidget* widget);
// The content set by setWindowContent, or nullptr.
GtkWidget* windowContent(GtkWindow* window);

} // namespace velmora::screens
