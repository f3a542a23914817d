#pragma once
// BrowserWindow: the window of `velmora browse`, an AdwApplicationWindow
// built from its template (BrowserWindow.ui): back, forward, reload, the
// address entry, the page's blocked count, the "Turn off blocking on this
// site" switch (SiteBlocking.h) and the preferences button around one
// BrowserView. The window shows state and calls the view.
//
// Owned by GTK as every window: gtk_window_destroy (or closing it) disposes
// it, and with it its view, its preferences window and its services.
//
//   BrowserWindow* window = browserWindowNew(application, paths, {});
//   browserWindowOpenEntry(window, "example.org");
//   gtk_window_present(GTK_WINDOW(window));

#include "Velmora/Browser/Window/BrowserPreferences.h"
#include "Velmora/Browser/Window/BrowserView.h"
#include "Velmora/Platform/AppPaths.h"

#include <adwaita.h>

#include <string>

G_BEGIN_DECLS
#define VM_TYPE_BROWSER_WINDOW (browser_window_get_type())
G_DECLARE_FINAL_TYPE(BrowserWindow, browser_window, VM, BROWSER_WINDOW, AdwApplicationWindow)
G_END_DECLS

namespace velmora::browser {

// A new window around a new view; `application` may be null (tests).
BrowserWindow* browserWindowNew(GtkApplication* application, const AppPaths& paths, BrowserView::Options options);

BrowserView& browserWindowView(BrowserWindow*);
// Loads what the user typed; an entry that is no address shows the error page.
void browserWindowOpenEntry(BrowserWindow*, const std::string& text);
// Opens (creating on first use) the preferences window.
BrowserPreferences& browserWindowShowPreferences(BrowserWindow*);

GtkEntry* browserWindowAddressEntry(BrowserWindow*);
GtkLabel* browserWindowBlockedLabel(BrowserWindow*);
GtkButton* browserWindowBackButton(BrowserWindow*);
GtkButton* browserWindowForwardButton(BrowserWindow*);
GtkToggleButton* browserWindowSiteBlockingButton(BrowserWindow*);

} // namespace velmora::browser
