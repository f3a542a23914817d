#pragma once
// The device idiom the app runs as: `phone` (a tab bar) or `desktop` (a split
// view with the left menu). Chosen once at start-up: `--phone`, or a screen
// narrower than `phoneMaximumWidth` logical pixels, gives `phone`.

#include <gdk/gdk.h>

namespace velmora::screens {

enum class DeviceIdiom { phone, desktop };

inline constexpr int phoneMaximumWidth = 600;

DeviceIdiom currentIdiom();
void setCurrentIdiom(DeviceIdiom);
// From the command line flag and the display's monitors.
DeviceIdiom detectIdiom(bool phoneRequested, GdkDisplay* display);

} // namespace velmora::screens
