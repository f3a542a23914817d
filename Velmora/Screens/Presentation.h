#pragma once
// Presenting a screen in a new navigation stack: a new modal window, over the
// window of the presenting widget, holding the screen (with its own header
// bar) on an overlay layer. `fullScreen` covers the presenting window (the
// phone screens' style); otherwise the window has the screen's natural
// size (the default style).
//
// The window takes the title of the screen's header bar, and Escape or
// Ctrl+W closes it. The window owns the screen. `dismissScreen` closes the window a presented
// screen is in; it does nothing for a screen that was not presented.

#include "Velmora/Screens/BaseViewController.h"

#include <gtk/gtk.h>

namespace velmora::screens {

GtkWindow* presentScreen(GtkWidget* from, BaseViewController* screen, bool fullScreen);
void dismissScreen(BaseViewController* screen);
// The screen shown in a window made by presentScreen, or nullptr.
BaseViewController* presentedScreenOf(GtkWindow* window);
bool isPresentedFullScreen(GtkWindow* window);

} // namespace velmora::screens
