#pragma once
// The window of `velmora browse` (BrowserWindow.ui): back, forward, reload,
// the address entry, the page's blocked count, the "Turn off blocking on
// this site" switch (SiteBlocking.h) and the preferences button around one
// BrowserView. The window shows state and calls the view.
//
// Owns the view and the builder; the GtkWindow is destroyed with this object.

#include "Velmora/Browser/Window/BrowserPreferences.h"
#include "Velmora/Browser/Window/BrowserView.h"
#include "Velmora/Platform/ObjectRef.h"
#include "Velmora/Platform/AppServices.h"

#include <adwaita.h>

#include <memory>
#include <string>

namespace velmora::browser {

class BrowserWindow {
public:
    BrowserWindow(GtkApplication* application, const AppPaths& paths, BrowserView::Options options);
    ~BrowserWindow();
    BrowserWindow(const BrowserWindow&) = delete;
    BrowserWindow& operator=(const BrowserWindow&) = delete;

    GtkWindow* window() const { return m_window; }
    BrowserView& view() { return *m_view; }

    // Loads what the user typed; an entry that is no address shows the error page.
    void openEntry(const std::string& text);
    // Opens (creating on first use) the preferences window.
    BrowserPreferences& showPreferences();

    GtkEntry* addressEntry() const { return m_address; }
    GtkLabel* blockedLabel() const { return m_blocked; }
    GtkButton* backButton() const { return m_back; }
    GtkButton* forwardButton() const { return m_forward; }
    GtkToggleButton* siteBlockingButton() const { return m_siteBlocking; }

private:
    void updateNavigation();
    void updateSiteBlocking();
    static void onSiteBlockingToggled(GtkToggleButton*, gpointer self);
    static void onAddressActivate(GtkEntry*, gpointer self);
    static void onBack(GtkButton*, gpointer self);
    static void onForward(GtkButton*, gpointer self);
    static void onReload(GtkButton*, gpointer self);
    static void onPreferences(GtkButton*, gpointer self);
    static void onUriChanged(GObject*, GParamSpec*, gpointer self);
    static void onTitleChanged(GObject*, GParamSpec*, gpointer self);

    AppPaths m_paths;
    std::unique_ptr<BrowserView> m_view;
    ObjectRef<GtkBuilder> m_builder;
    GtkWindow* m_window = nullptr;
    bool m_windowDestroyed = false;
    GtkEntry* m_address = nullptr;
    GtkLabel* m_blocked = nullptr;
    GtkButton* m_back = nullptr;
    GtkButton* m_forward = nullptr;
    GtkToggleButton* m_siteBlocking = nullptr;
    // The services the content blockers are reloaded with when the allow
    // list changes; made on first use.
    std::unique_ptr<AppServices> m_services;
    // The user defaults the allow list is kept in (the user-defaults file).
    std::unique_ptr<UserDefaults> m_userDefaults;
    std::unique_ptr<BrowserPreferences> m_preferences;
};

} // namespace velmora::browser
