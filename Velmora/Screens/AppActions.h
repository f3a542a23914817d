#pragma once
// The app's actions, reachable from the keyboard and the window's menu.
//
//   app.quit            Ctrl+Q   closes every window
//   app.about                    the About window
//   app.open-browser             starts `velmora browse`
//   win.refresh         Ctrl+R   updates every switched-on list
//   win.settings        Ctrl+,   the settings (a tab on phones, a window otherwise)
//   win.guide           F1       the enabling guide
//   win.show-help-overlay  Ctrl+?  the keyboard shortcuts window
// A presented screen's window (the guide, the settings, a page) closes with
// Escape or Ctrl+W.
//
// While a busy overlay is up every action but app.quit is disabled: the
// overlay stops clicks, and this stops their shortcuts. The busy count is
// shared by all windows and belongs to the main thread.

#include <gtk/gtk.h>

namespace velmora::screens {

// Adds the app. actions and every accelerator above (once per app).
void installAppActions(GtkApplication*);
// Adds the win. actions and the shortcuts window to a main window.
void installWindowActions(GtkApplicationWindow*);

// One busy overlay more (true) or less (false).
void setActionsBusy(bool busy);
bool actionsBusy();

// The main menu: Settings (on desktops, where no tab holds them), Open the
// Browser, Keyboard Shortcuts, About Velmora. The caller owns the reference.
GMenuModel* newPrimaryMenu(bool withSettings);
// A header bar's menu button for it, named "Main menu".
GtkWidget* newPrimaryMenuButton(bool withSettings);

GtkWindow* presentAboutWindow(GtkWindow* parent);
// The shortcuts window, its titles localized; the caller owns the reference.
GtkWindow* newShortcutsWindow();

} // namespace velmora::screens
