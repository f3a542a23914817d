#pragma once
// The share sheet: a popover under the tapped button offering to copy the
// app's store-page address or to open it. Nothing is shown when the address
// does not parse.

#include <gtk/gtk.h>

#include <string>

namespace velmora::screens {

// Returns the popover shown, or nullptr.
GtkPopover* presentShareSheet(GtkWidget* sourceButton, const std::string& address);

} // namespace velmora::screens
