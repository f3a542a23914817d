#pragma once
// The browser's preferences window (BrowserPreferences.ui): one switch per
// content blocker, in the order of blockerIdentifiers, written to the browser
// settings (the state the app's state check reads), and the keep-data switch.
//
// Owns its GtkBuilder; the window is destroyed with this object.

#include "Velmora/Browser/Host/BrowsingPreferences.h"
#include "Velmora/Platform/ObjectRef.h"
#include "Velmora/Platform/BrowserSettings.h"

#include <adwaita.h>

#include <functional>
#include <string>
#include <vector>

namespace velmora::browser {

class BrowserPreferences {
public:
    BrowserPreferences(BrowserSettings settings, BrowsingPreferences preferences, GtkWindow* parent);
    ~BrowserPreferences();
    BrowserPreferences(const BrowserPreferences&) = delete;
    BrowserPreferences& operator=(const BrowserPreferences&) = delete;

    GtkWindow* window() const { return m_window; }
    void present() { gtk_window_present(m_window); }

    // The switch of one content blocker (tests press it).
    GtkSwitch* blockerSwitch(std::string_view identifier) const;
    GtkSwitch* keepDataSwitch() const { return m_keepData; }

    // Runs after a blocker was switched and the settings were written.
    std::function<void()> onBlockersChanged;

private:
    static void onBlockerToggled(GObject*, GParamSpec*, gpointer self);
    static void onKeepDataToggled(GObject*, GParamSpec*, gpointer self);

    BrowserSettings m_settings;
    BrowsingPreferences m_preferences;
    ObjectRef<GtkBuilder> m_builder;
    GtkWindow* m_window = nullptr;
    GtkSwitch* m_keepData = nullptr;
    std::vector<std::pair<std::string, GtkSwitch*>> m_switches;
};

// "com.vorlet.net.mobileWebsites" -> "Mobile websites"
std::string blockerTitle(std::string_view identifier);

} // namespace velmora::browser
