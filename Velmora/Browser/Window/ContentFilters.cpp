/*
 * Keeps a WebKit user content manager supplied with the enabled blockers' compiled filters. A
 * reload starts one asynchronous store load for each enabled identifier, and each load's callback
 * swaps its filter into the manager. A shared counter tells when the last one is done. File
 * monitors on the store folder and the settings file start further reloads through a short settle
 * timer. Callbacks reach the object through the shared state, whose owner pointer is cleared on
 * destruction.
 */
#include "Velmora/Browser/Window/ContentFilters.h"

#include "Velmora/Platform/BlockerIdentifiers.h"

namespace velmora::browser {
namespace {

// One load in flight: the identifier and a weak hold on the filter set.
struct PendingLoad {
    std::string identifier;
    // Typed void because State is private to ContentFilters and cannot be named here;
    // onFilterLoaded casts it back.
    std::weak_ptr<void> state;
};

// Writes to the store come in bursts of events; reload once they settle.
constexpr guint settleMilliseconds = 150;

// The result may hold null, as a failed monitor's error is dropped, so callers test it before
// connecting.
ObjectRef<GFileMonitor> watch(const std::filesystem::path& path, bool directory)
{
    auto file = ObjectRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
    GFileMonitor* monitor = directory
        ? g_file_monitor_directory(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr)
        : g_file_monitor_file(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    return ObjectRef<GFileMonitor>::adopt(monitor);
}

} // namespace

// Loads nothing itself: the first filters arrive with a call to reload() or a change to a watched
// path.
ContentFilters::ContentFilters(const std::filesystem::path& storeFolder, BrowserSettings settings, WebKitUserContentManager* manager)
    : m_settings(std::move(settings))
    , m_manager(manager)
    , m_state(std::make_shared<State>())
{
    m_state->owner = this;
    std::error_code ignored;
    std::filesystem::create_directories(storeFolder, ignored);
    m_store.reset(webkit_user_content_filter_store_new(storeFolder.c_str()));
    m_storeMonitor = watch(storeFolder, true);
    m_settingsMonitor = watch(m_settings.file(), false);
    for (GFileMonitor* monitor : { m_storeMonitor.get(), m_settingsMonitor.get() })
        if (monitor)
            g_signal_connect(monitor, "changed", G_CALLBACK(onFolderChanged), this);
}

ContentFilters::~ContentFilters()
{
    m_state->owner = nullptr;
    for (GFileMonitor* monitor : { m_storeMonitor.get(), m_settingsMonitor.get() })
        if (monitor)
            g_signal_handlers_disconnect_by_data(monitor, this);
    // The timer carries a raw pointer to this object, so it must not outlive it.
    if (m_settleSource)
        g_source_remove(m_settleSource);
}

void ContentFilters::reload()
{
    if (m_state->pending > 0) {
        // A reload is running: run one more after it, with what is then current.
        m_state->reloadAgain = true;
        return;
    }
    // With two blockers enabled the count rises to 3, finishOne() below takes it to 2, and the two
    // callbacks bring it to 0. With none enabled the reload completes before this call returns.
    m_state->pending = 1; // held until every load is started
    for (std::string_view identifier : blockerIdentifiers) {
        std::string name(identifier);
        if (!m_settings.isEnabled(identifier)) {
            webkit_user_content_manager_remove_filter_by_id(m_manager, name.c_str());
            m_state->active.erase(name);
            continue;
        }
        ++m_state->pending;
        // Ownership passes to onFilterLoaded, which frees it on every path.
        auto* pending = new PendingLoad { name, std::static_pointer_cast<void>(m_state) };
        webkit_user_content_filter_store_load(m_store.get(), name.c_str(), nullptr, onFilterLoaded, pending);
    }
    finishOne();
}

void ContentFilters::onFilterLoaded(GObject* store, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingLoad> pending(static_cast<PendingLoad*>(data));
    GError* error = nullptr;
    WebKitUserContentFilter* loaded = webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    auto state = std::static_pointer_cast<State>(pending->state.lock());
    // The owner is gone, and its manager may be too, so only the results are released.
    if (!state || !state->owner) {
        if (loaded)
            webkit_user_content_filter_unref(loaded);
        g_clear_error(&error);
        return;
    }
    ContentFilters& self = *state->owner;
    // Replace the one the manager had (a filter with the same identifier).
    webkit_user_content_manager_remove_filter_by_id(self.m_manager, pending->identifier.c_str());
    if (loaded) {
        webkit_user_content_manager_add_filter(self.m_manager, loaded);
        webkit_user_content_filter_unref(loaded);
        state->active.insert(pending->identifier);
    } else {
        // Not in the store (yet): the app has not compiled this blocker.
        state->active.erase(pending->identifier);
    }
    // A failed load still counts as finished; otherwise pending would never reach 0 and later
    // reloads would only queue.
    g_clear_error(&error);
    self.finishOne();
}

void ContentFilters::finishOne()
{
    if (--m_state->pending > 0)
        return;
    ++m_state->reloads;
    // The flag is cleared first because reload() can finish synchronously and re-enter here, which
    // would repeat forever if it were still set. onReloaded waits for the last reload of such a
    // chain.
    if (std::exchange(m_state->reloadAgain, false)) {
        reload();
        return;
    }
    if (onReloaded)
        onReloaded();
}

void ContentFilters::onFolderChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer self)
{
    switch (event) {
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_DELETED:
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
    case G_FILE_MONITOR_EVENT_MOVED_OUT:
    case G_FILE_MONITOR_EVENT_RENAMED:
    case G_FILE_MONITOR_EVENT_CHANGED:
        static_cast<ContentFilters*>(self)->scheduleReload();
        break;
    default:
        break;
    }
}

void ContentFilters::scheduleReload()
{
    if (m_settleSource)
        g_source_remove(m_settleSource);
    // Each event restarts the wait: events at 0, 100 and 200 ms give one reload at about 350 ms.
    m_settleSource = g_timeout_add(settleMilliseconds, onSettleTimeout, this);
}

gboolean ContentFilters::onSettleTimeout(gpointer self)
{
    auto* filters = static_cast<ContentFilters*>(self);
    // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten before anything could try
    // to remove it again.
    filters->m_settleSource = 0;
    filters->reload();
    return G_SOURCE_REMOVE;
}

} // namespace velmora::browser
