#pragma once
// Opening "My rules" and the allow list, from the phone's settings (full
// screen) and the desktop menu (a window of the screen's own size).

#include <gtk/gtk.h>

namespace velmora::screens {

GtkWindow* presentUserRules(GtkWidget* from, bool fullScreen);
GtkWindow* presentAllowList(GtkWidget* from, bool fullScreen);

} // namespace velmora::screens
