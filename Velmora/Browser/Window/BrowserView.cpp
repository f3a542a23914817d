#include "Velmora/Browser/Window/BrowserView.h"

#include "Velmora/Browser/Host/ScriptletLibrary.h"

#include <thread>

namespace velmora::browser {
namespace {

constexpr const char* counterWorld = "velmora";
constexpr const char* blockedHandler = "velmoraBlocked";

// Runs in every frame, in a world of its own. A load the content blockers
// refuse fails without ever reaching the network, so it leaves no resource
// timing entry, unlike a load that failed on the server.
constexpr const char* blockedCounterScript = R"JS(
(() => {
    const reported = new Set();
    window.addEventListener('error', (event) => {
        const element = event.target;
        if (!(element instanceof Element))
            return;
        const address = element.currentSrc || element.src || element.href;
        if (!address || typeof address !== 'string' || reported.has(address))
            return;
        if (performance.getEntriesByName(address).length > 0)
            return;
        reported.add(address);
        window.webkit.messageHandlers.velmoraBlocked.postMessage(address);
    }, true);
})();
)JS";

std::string escapeHtml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

bool isInterruption(const GError* error)
{
    // A load replaced by another one, or handed to a download: not a failure.
    return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        || g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        || g_error_matches(error, WEBKIT_MEDIA_ERROR, WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD);
}

struct EngineReply {
    std::weak_ptr<BrowserView*> view;
    std::unique_ptr<EngineHost> host;
};

} // namespace

std::string errorPageHtml(const std::string& address, const std::string& reason)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Cannot open this page</title>"
           "<style>body{font-family:sans-serif;max-width:40em;margin:4em auto;color:#333}"
           "h1{font-size:1.5em}code{word-break:break-all}</style></head><body>"
           "<h1>Cannot open this page</h1><p><code>"
        + escapeHtml(address) + "</code></p><p id=\"reason\">" + escapeHtml(reason) + "</p></body></html>";
}

BrowserView::BrowserView(const AppPaths& paths, Options options)
    : m_paths(paths)
    , m_engineSources(options.engineSources ? std::move(options.engineSources) : appEngineSources(paths))
    , m_alive(std::make_shared<BrowserView*>(this))
{
    if (options.keepData) {
        std::string data = (paths.documents() / "browser" / "data").string();
        std::string cache = (paths.documents() / "browser" / "cache").string();
        m_session.reset(webkit_network_session_new(data.c_str(), cache.c_str()));
    } else {
        m_session.reset(webkit_network_session_new_ephemeral());
    }
    m_manager.reset(webkit_user_content_manager_new());
    m_webView.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW,
        "network-session", m_session.get(), "user-content-manager", m_manager.get(), nullptr))));

    webkit_user_content_manager_register_script_message_handler(m_manager.get(), blockedHandler, counterWorld);
    g_signal_connect(m_manager.get(), "script-message-received::velmoraBlocked", G_CALLBACK(onBlockedMessage), this);
    WebKitUserScript* counter = webkit_user_script_new_for_world(blockedCounterScript,
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, counterWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_manager.get(), counter);
    webkit_user_script_unref(counter);

    g_signal_connect(m_webView.get(), "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(m_webView.get(), "create", G_CALLBACK(onCreate), this);
    g_signal_connect(m_webView.get(), "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(m_webView.get(), "load-failed", G_CALLBACK(onLoadFailed), this);

    m_filters = std::make_unique<ContentFilters>(paths.filterStore(), BrowserSettings(paths.browserSettings()), m_manager.get());
    // A blocker switched, or the user's rules saved, reach the filters first.
    m_filters->onReloaded = [this] { refreshEngine(); };
    m_filters->reload();
    startEngine();

    // Lists switched on or off in the app while browsing.
    std::error_code ignored;
    std::filesystem::create_directories(paths.files(), ignored);
    GObjectRef<GFile> lists { g_file_new_for_path(paths.files().c_str()) };
    m_listsMonitor.reset(g_file_monitor_directory(lists.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
    if (m_listsMonitor)
        g_signal_connect(m_listsMonitor.get(), "changed", G_CALLBACK(onListsChanged), this);
}

void BrowserView::onListsChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data)
{
    if (event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED || event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT || event == G_FILE_MONITOR_EVENT_UNMOUNTED)
        return;
    auto* self = static_cast<BrowserView*>(data);
    // A download writes in bursts: rebuild once it settles.
    if (self->m_listsSettleSource)
        g_source_remove(self->m_listsSettleSource);
    self->m_listsSettleSource = g_timeout_add(300, [](gpointer data) -> gboolean {
        auto* self = static_cast<BrowserView*>(data);
        self->m_listsSettleSource = 0;
        self->refreshEngine();
        return G_SOURCE_REMOVE;
    }, self);
}

BrowserView::~BrowserView()
{
    *m_alive = nullptr;
    if (m_listsMonitor)
        g_signal_handlers_disconnect_by_data(m_listsMonitor.get(), this);
    if (m_listsSettleSource)
        g_source_remove(m_listsSettleSource);
    g_signal_handlers_disconnect_by_data(m_webView.get(), this);
    g_signal_handlers_disconnect_by_data(m_manager.get(), this);
    m_filters.reset();
}

void BrowserView::startEngine()
{
    if (m_engineBuilding) {
        m_engineStale = true;
        return;
    }
    m_engineBuilding = true;
    std::vector<EngineSource> sources = m_engineSources();
    m_engineLists = describeSources(sources);
    // Converting the lists can take seconds: off the main thread, the answer
    // posted back to it.
    std::thread([paths = m_paths, sources = std::move(sources), view = std::weak_ptr<BrowserView*>(m_alive)] {
        auto* reply = new EngineReply { view, std::make_unique<EngineHost>(EngineHost::open(paths, sources)) };
        g_main_context_invoke(nullptr, [](gpointer data) -> gboolean {
            std::unique_ptr<EngineReply> reply(static_cast<EngineReply*>(data));
            auto alive = reply->view.lock();
            if (!alive || !*alive)
                return G_SOURCE_REMOVE;
            BrowserView& self = **alive;
            self.m_host = std::move(reply->host);
            self.m_engineBuilding = false;
            ++self.m_engineCount;
            if (!self.m_host->problem().empty())
                g_warning("velmora browse: %s", self.m_host->problem().c_str());
            if (std::exchange(self.m_engineStale, false)) {
                self.startEngine();
                return G_SOURCE_REMOVE;
            }
            // The new engine may answer differently for the current address.
            self.clearInjection();
            if (const char* uri = webkit_web_view_get_uri(self.m_webView.get()))
                self.applyInjection(uri);
            if (self.onEngineReady)
                self.onEngineReady();
            return G_SOURCE_REMOVE;
        }, reply);
    }).detach();
}

void BrowserView::refreshEngine()
{
    // Against the lists of the engine being built, if one is.
    if ((m_host || m_engineBuilding) && describeSources(m_engineSources()) == m_engineLists)
        return;
    startEngine();
}

void BrowserView::load(const std::string& address)
{
    applyInjection(address);
    webkit_web_view_load_uri(m_webView.get(), address.c_str());
}

void BrowserView::clearInjection()
{
    for (auto& sheet : m_styleSheets)
        webkit_user_content_manager_remove_style_sheet(m_manager.get(), sheet.get());
    for (auto& script : m_scripts)
        webkit_user_content_manager_remove_script(m_manager.get(), script.get());
    m_styleSheets.clear();
    m_scripts.clear();
    m_injectedAddress.clear();
}

void BrowserView::applyInjection(const std::string& address)
{
    if (address == m_injectedAddress && !address.empty())
        return;
    clearInjection();
    m_injectedAddress = address;
    if (!m_host)
        return;
    PageInjection injection = m_host->answerFor(address);
    if (!injection.styleSheet.empty()) {
        m_styleSheets.emplace_back(webkit_user_style_sheet_new(injection.styleSheet.c_str(),
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
        webkit_user_content_manager_add_style_sheet(m_manager.get(), m_styleSheets.back().get());
    }
    std::vector<std::string> sources = std::move(injection.scripts);
    if (!injection.scriptlets.empty())
        sources.insert(sources.begin(), renderScriptletScript(scriptletLibrarySource(), injection.scriptlets));
    for (const std::string& source : sources) {
        m_scripts.emplace_back(webkit_user_script_new(source.c_str(),
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(m_manager.get(), m_scripts.back().get());
    }
}

void BrowserView::resetBlockedCount()
{
    m_blockedCount = 0;
    if (onBlockedCountChanged)
        onBlockedCountChanged(0);
}

gboolean BrowserView::onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    // Links that ask for a new window open in this one.
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    webkit_policy_decision_ignore(decision);
    if (uri && *uri)
        webkit_web_view_load_uri(view, uri);
    return TRUE;
}

GtkWidget* BrowserView::onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer)
{
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && *uri)
        webkit_web_view_load_uri(view, uri);
    return nullptr;
}

void BrowserView::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    auto* self = static_cast<BrowserView*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
    case WEBKIT_LOAD_REDIRECTED:
        // Link clicks and redirects: the injection follows the address.
        if (uri)
            self->applyInjection(uri);
        break;
    case WEBKIT_LOAD_COMMITTED:
        self->resetBlockedCount();
        break;
    case WEBKIT_LOAD_FINISHED:
        break;
    }
}

gboolean BrowserView::onLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer)
{
    if (isInterruption(error))
        return FALSE;
    std::string address = uri ? uri : "";
    std::string html = errorPageHtml(address, error ? error->message : "The page could not be loaded.");
    webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), nullptr);
    return TRUE;
}

void BrowserView::onBlockedMessage(WebKitUserContentManager*, JSCValue*, gpointer data)
{
    auto* self = static_cast<BrowserView*>(data);
    ++self->m_blockedCount;
    if (self->onBlockedCountChanged)
        self->onBlockedCountChanged(self->m_blockedCount);
}

} // namespace velmora::browser
