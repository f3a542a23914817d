#pragma once
// The compiled content blockers a web view uses: every filter in the
// content-filter store whose identifier the browser settings enable.
//
// `reload()` loads each enabled identifier from the store (asynchronously)
// into the user content manager, replacing the one it had, and removes the
// filters of disabled or missing identifiers. The store folder and the
// settings file are watched: when the app saves a new filter, or another
// process switches a blocker, the filters are reloaded without a restart.
// `onReloaded` runs on the main thread after every completed reload.
//
// Owned by the view that owns the manager; must outlive no callback (pending
// loads hold only a weak reference).

#include "Velmora/Platform/ObjectRef.h"
#include "Velmora/Platform/BrowserSettings.h"

#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace velmora::browser {

class ContentFilters {
public:
    ContentFilters(const std::filesystem::path& storeFolder, BrowserSettings settings, WebKitUserContentManager* manager);
    ~ContentFilters();
    ContentFilters(const ContentFilters&) = delete;
    ContentFilters& operator=(const ContentFilters&) = delete;

    void reload();

    // Identifiers whose filter the manager holds now.
    const std::set<std::string>& active() const { return m_state->active; }
    // Completed reloads since creation.
    unsigned reloadCount() const { return m_state->reloads; }

    std::function<void()> onReloaded;

private:
    struct State {
        ContentFilters* owner = nullptr;
        std::set<std::string> active;
        unsigned pending = 0;
        unsigned reloads = 0;
        bool reloadAgain = false;
    };
    static void onFilterLoaded(GObject* store, GAsyncResult* result, gpointer data);
    static void onFolderChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer self);
    static gboolean onSettleTimeout(gpointer self);
    void finishOne();
    void scheduleReload();

    BrowserSettings m_settings;
    WebKitUserContentManager* m_manager;
    ObjectRef<WebKitUserContentFilterStore> m_store;
    ObjectRef<GFileMonitor> m_storeMonitor;
    ObjectRef<GFileMonitor> m_settingsMonitor;
    guint m_settleSource = 0;
    std::shared_ptr<State> m_state;
};

} // namespace velmora::browser
