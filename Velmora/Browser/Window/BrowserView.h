#pragma once
// The browsing core of `velmora browse`, without the window around it: one
// WebKitWebView with
// - the enabled content blockers from the filter store (ContentFilters),
// - the extension host: the engine is built off the main thread (EngineHost)
//   and handed to every web process of the view's own web context, whose
//   extension (WebProcess/Extension) gives each frame, at its document's
//   start, the answer for its own address: CSS injection and extended CSS as
//   a style sheet, scripts and scriptlets,
// - a count of the loads the content blockers refused on the current page,
// - links that would open a new window opening in this view, and an error
//   page for an address that cannot be loaded,
// - an ephemeral network session unless website data is to be kept.
//
// The view widget is owned by GTK once placed in a window; BrowserView keeps
// its own reference for its lifetime. Main thread only.

#include "Velmora/Browser/Host/EngineHost.h"
#include "Velmora/Browser/Window/ContentFilters.h"
#include "Velmora/Browser/Window/EngineSources.h"
#include "Velmora/Platform/ObjectRef.h"
#include "Velmora/Platform/AppPaths.h"

#include <webkit/webkit.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::browser {

class BrowserView {
public:
    struct Options {
        bool keepData = false;
        // The lists the engine is built from; unset: appEngineSources(paths).
        EngineSourcesProvider engineSources;
    };
    BrowserView(const AppPaths& paths, Options options);
    ~BrowserView();
    BrowserView(const BrowserView&) = delete;
    BrowserView& operator=(const BrowserView&) = delete;

    WebKitWebView* webView() const { return m_webView.get(); }
    ContentFilters& contentFilters() { return *m_filters; }
    // Loads the filters from the store again; `then` runs once they are in
    // the view (after a reload that started after this call).
    void reloadFilters(std::function<void()> then);

    // Loads `address`; asked before the first engine is there (at start),
    // once it is, so that the page gets its answer.
    void load(const std::string& address);

    // True once the extension host's engine is there (restored or built)
    // and handed to the web processes; engineHost() is that engine.
    bool engineReady() const { return static_cast<bool>(m_host); }
    const EngineHost* engineHost() const { return m_host.get(); }
    // Rebuilds the engine when its lists changed since it was built (a list
    // switched, a blocker enabled or disabled, trust given or taken). Also
    // runs by itself when the lists folder or the content filters change.
    void refreshEngine();
    // Engines handed to the pages since creation (the first one included);
    // one whose lists changed while it was built is not, nor counted.
    unsigned engineCount() const { return m_engineCount; }
    // The allow list's hosts, handed to the web processes: their next frames
    // on an allowed site get nothing injected.
    void setAllowedHosts(std::vector<std::string> hosts);
    const std::vector<std::string>& allowedHosts() const { return m_allowedHosts; }

    unsigned blockedCount() const { return m_blockedCount; }

    std::function<void()> onEngineReady;
    std::function<void(unsigned)> onBlockedCountChanged;

private:
    void startEngine();
    void handOverEngine();
    void resetBlockedCount();

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self);
    static void onBlockedMessage(WebKitUserContentManager*, JSCValue*, gpointer self);
    static void onListsChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self);
    static void onInitializeWebProcess(WebKitWebContext*, gpointer self);

    AppPaths m_paths;
    EngineSourcesProvider m_engineSources;
    ObjectRef<WebKitWebContext> m_context;
    ObjectRef<WebKitNetworkSession> m_session;
    ObjectRef<WebKitUserContentManager> m_manager;
    ObjectRef<WebKitWebView> m_webView;
    std::unique_ptr<ContentFilters> m_filters;
    std::vector<std::function<void()>> m_afterFilters;
    std::shared_ptr<const EngineHost> m_host;
    std::shared_ptr<BrowserView*> m_alive; // cleared on destruction; read by the engine builder's reply
    bool m_engineBuilding = false;
    bool m_engineStale = false;
    std::vector<ListFile> m_engineLists; // of the engine built last or being built
    unsigned m_engineCount = 0;
    ObjectRef<GFileMonitor> m_listsMonitor;
    guint m_listsSettleSource = 0;
    // What a new web process is given: the engine's stored form (null
    // until the first engine is there).
    GVariant* m_handover = nullptr;
    std::string m_pendingAddress; // asked to load before the first hand-over
    unsigned m_blockedCount = 0;
    std::vector<std::string> m_allowedHosts; // handed over with the engine
};

// Where the web-process extension is: ../lib/velmora/web-process beside the
// running executable (the build tree and an installation alike).
std::filesystem::path webProcessExtensionFolder();

// The page shown for an address that could not be loaded.
std::string errorPageHtml(const std::string& address, const std::string& reason);

} // namespace velmora::browser
