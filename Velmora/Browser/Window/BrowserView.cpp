#include "Velmora/Browser/Window/BrowserView.h"

#include "Velmora/Browser/WebProcess/EngineHandover.h"
#include "Velmora/Platform/MainQueue.h"

#include <utility>


namespace velmora::browser {
namespace {

constexpr const char* counterWorld = "velmora";
// The same name is spelled out in the script below and in the signal detail the constructor
// connects to. All three must agree, or the messages no longer arrive.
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

// Works in one pass over the input, so the ampersand of an entity just written is not escaped
// again: a<b&c becomes a&lt;b&amp;c. Bytes of multi-byte characters go through unchanged.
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

// A null error matches none of these and counts as a real failure, which onLoadFailed relies on
// for its fallback text.
bool isInterruption(const GError* error)
{
    // A load replaced by another one, or handed to a download: not a failure.
    return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        || g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        || g_error_matches(error, WEBKIT_MEDIA_ERROR, WEBKIT_MEDIA_ERROR_WILL_HANDLE_LOAD);
}

} // namespace

std::filesystem::path webProcessExtensionFolder()
{
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return std::filesystem::weakly_canonical(executable.parent_path() / ".." / "lib" / "velmora" / "web-process", error);
}

// Both values come from outside, so each is escaped before it enters the markup. The id on the
// reason paragraph is what the tests look up.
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
    // A web context of its own, so that its web processes load the
    // extension with this view's engine. The processes run in a sandbox:
    // it must let them read the extension and the stored engine.
    m_context.reset(webkit_web_context_new());
    std::string extensionFolder = webProcessExtensionFolder().string();
    webkit_web_context_set_web_process_extensions_directory(m_context.get(), extensionFolder.c_str());
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::path(extensionFolder) / "libvelmora-web-process.so", ignored))
        g_warning("velmora browse: no web-process extension in %s: pages get no scriptlets, scripts or injected style", extensionFolder.c_str());
    std::filesystem::create_directories(paths.engineCache(), ignored);
    for (const std::string& folder : { extensionFolder, paths.engineCache().string() })
        if (std::filesystem::is_directory(folder, ignored))
            webkit_web_context_add_path_to_sandbox(m_context.get(), folder.c_str(), TRUE);
    g_signal_connect(m_context.get(), "initialize-web-process-extensions", G_CALLBACK(onInitializeWebProcess), this);

    m_manager.reset(webkit_user_content_manager_new());
    m_webView = ObjectRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(),
        "network-session", m_session.get(), "user-content-manager", m_manager.get(), nullptr)));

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
    m_filters->onReloaded = [this] {
        refreshEngine();
        for (auto& then : std::exchange(m_afterFilters, {}))
            then();
    };
    m_filters->reload();
    startEngine();

    // Lists switched on or off in the app while browsing.
    std::filesystem::create_directories(paths.files(), ignored);
    auto lists = ObjectRef<GFile>::adopt(g_file_new_for_path(paths.files().c_str()));
    m_listsMonitor.reset(g_file_monitor_directory(lists.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr));
    if (m_listsMonitor)
        g_signal_connect(m_listsMonitor.get(), "changed", G_CALLBACK(onListsChanged), this);
}

void BrowserView::reloadFilters(std::function<void()> then)
{
    m_afterFilters.push_back(std::move(then));
    m_filters->reload();
}

void BrowserView::onListsChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data)
{
    if (event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED || event == G_FILE_MONITOR_EVENT_PRE_UNMOUNT || event == G_FILE_MONITOR_EVENT_UNMOUNTED)
        return;
    auto* self = static_cast<BrowserView*>(data);
    // A download writes in bursts: rebuild once it settles.
    if (self->m_listsSettleSource)
        g_source_remove(self->m_listsSettleSource);
    // Each event restarts the wait: events at 0, 200 and 400 ms lead to one refresh at about 700
    // ms.
    self->m_listsSettleSource = g_timeout_add(300, [](gpointer data) -> gboolean {
        auto* self = static_cast<BrowserView*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first; otherwise the
        // next event or the destructor would try to remove a source that is gone.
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
    g_signal_handlers_disconnect_by_data(m_context.get(), this);
    m_filters.reset();
    if (m_handover)
        g_variant_unref(m_handover);
}

void BrowserView::onInitializeWebProcess(WebKitWebContext* context, gpointer data)
{
    auto* self = static_cast<BrowserView*>(data);
    // Before the first engine is there, the process gets it by message.
    GVariant* handover = self->m_handover ? self->m_handover : g_variant_new("a{sv}", nullptr);
    webkit_web_context_set_web_process_extensions_initialization_user_data(context, handover);
}

void BrowserView::handOverEngine()
{
    StoredEngine stored = !m_host->engineImageFile().empty() ? StoredEngine::inImage(m_host->engineImageFile(), m_allowedHosts)
        : m_host->storedEngineFile().empty()                  ? StoredEngine::asText(m_host->serializedEngine(), m_allowedHosts)
                                                              : StoredEngine::inFile(m_host->storedEngineFile(), m_allowedHosts);
    if (m_handover)
        g_variant_unref(m_handover);
    m_handover = g_variant_ref_sink(engineHandover(stored));
    // The running processes read it before any load this view starts after
    // now: the messages keep their order.
    webkit_web_context_send_message_to_all_extensions(m_context.get(), webkit_user_message_new(engineMessageName, m_handover));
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
    // delivered on the main queue.
    runOnGlobalQueue([paths = m_paths, sources = std::move(sources), view = std::weak_ptr<BrowserView*>(m_alive)] {
        auto host = std::make_shared<EngineHost>(EngineHost::open(paths, sources));
        runOnMainQueue([view, host] {
            auto alive = view.lock();
            if (!alive || !*alive)
                return;
            BrowserView& self = **alive;
            self.m_engineBuilding = false;
            if (!host->problem().empty())
                g_warning("velmora browse: %s", host->problem().c_str());
            // An engine whose lists changed while it was built is not handed
            // over, nor counted, nor taken as the view's: the next one is.
            if (std::exchange(self.m_engineStale, false)) {
                self.startEngine();
                return;
            }
            self.m_host = host;
            self.m_allowedHosts = host->allowedHosts();
            ++self.m_engineCount;
            self.handOverEngine();
            if (!self.m_pendingAddress.empty())
                self.load(std::exchange(self.m_pendingAddress, {}));
            if (self.onEngineReady)
                self.onEngineReady();
        });
    });
}

void BrowserView::setAllowedHosts(std::vector<std::string> hosts)
{
    m_allowedHosts = std::move(hosts);
    if (m_host)
        handOverEngine();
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
    // Before the first engine reaches the web processes, a page would get
    // no answer: it loads once the engine is handed over.
    if (!m_handover) {
        m_pendingAddress = address;
        return;
    }
    webkit_web_view_load_uri(m_webView.get(), address.c_str());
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
    // The request is refused as a new window and its address loaded here instead. An empty address
    // opens nothing.
    webkit_policy_decision_ignore(decision);
    if (uri && *uri)
        webkit_web_view_load_uri(view, uri);
    return TRUE;
}

GtkWidget* BrowserView::onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer)
{
    // Null tells WebKit that no second view will be made, so the asking view takes the address.
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && *uri)
        webkit_web_view_load_uri(view, uri);
    return nullptr;
}

void BrowserView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event == WEBKIT_LOAD_COMMITTED)
        static_cast<BrowserView*>(data)->resetBlockedCount();
}

gboolean BrowserView::onLoadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer)
{
    if (isInterruption(error))
        return FALSE;
    std::string address = uri ? uri : "";
    std::string html = errorPageHtml(address, error ? error->message : "The page could not be loaded.");
    // Passing the failed address as the content address keeps it as the view's address. Returning
    // TRUE then stops WebKit's own failure handling.
    webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), nullptr);
    return TRUE;
}

void BrowserView::onBlockedMessage(WebKitUserContentManager*, JSCValue*, gpointer data)
{
    auto* self = static_cast<BrowserView*>(data);
    // One message stands for one address in one frame, as the script remembers what it reported.
    // The same blocked image used twice in a frame counts once, but in two frames it counts twice.
    ++self->m_blockedCount;
    if (self->onBlockedCountChanged)
        self->onBlockedCountChanged(self->m_blockedCount);
}

} // namespace velmora::browser
