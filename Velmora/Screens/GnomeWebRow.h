#pragma once
// "Block in GNOME Web": a row with a switch, in Settings and in the desktop
// menu. Switched on, GNOME Web gets every content blocker with Velmora's
// lists; switched off, GNOME Web gets its own settings back
// (BrowserSidesBlockerManager::setGnomeWebBlocking). The row stays hidden
// where GNOME Web is not installed, or the services have no browser sides.

#include <gtk/gtk.h>

namespace velmora::screens {

// `rowClass` is the style class of the rows around it ("settings-row",
// "menu-row").
GtkWidget* gnomeWebRowNew(const char* rowClass);
GtkSwitch* gnomeWebRowSwitch(GtkWidget* row);

} // namespace velmora::screens
